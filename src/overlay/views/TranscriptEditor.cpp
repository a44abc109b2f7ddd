// SPDX-License-Identifier: MIT
#include "overlay/views/TranscriptEditor.h"
#include "overlay/TextDiff.h"
#include "overlay/views/BrandFonts.h"
#include "overlay/views/OverlayColors.h"

#include <QKeyEvent>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace {

// The transcript is drawn at 15 pixels, with 4 pixels of viewport margin above and below it.
constexpr int fontPixelSize = 15;
constexpr int verticalInset = 4;

} // namespace

TranscriptEditor::TranscriptEditor(QWidget *parent)
    : QPlainTextEdit(parent) {
    setObjectName(QStringLiteral("transcriptEditor"));
    setAccessibleName(QStringLiteral("Live transcript. Click to correct recognized words."));
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setViewportMargins(0, verticalInset, 0, verticalInset);
    document()->setDocumentMargin(0);
    // Undo is ours: only the user's edits are steps, recognitions are not.
    document()->setUndoRedoEnabled(false);
    // Together with the transparent Base colour, this lets the card's surface show through behind
    // the text.
    viewport()->setAutoFillBackground(false);
    // Only a click gives the editor focus; the Tab key does not.
    setFocusPolicy(Qt::ClickFocus);
    applyStyle();
    // Every document change arrives in userTextChanged; changes the code makes itself set
    // m_applying so that they are not taken for the user's edits.
    connect(this, &QPlainTextEdit::textChanged, this, &TranscriptEditor::userTextChanged);
}

void TranscriptEditor::applyStyle() {
    setFont(systemFont(fontPixelSize, QFont::Normal));
    QPalette colors = palette();
    colors.setColor(QPalette::Text, overlaySecondaryTextColor());
    colors.setColor(QPalette::Base, Qt::transparent);
    setPalette(colors);
}

// The old selection is saved as a start and a length, only the range found by TextDiff is
// replaced, and then the cursor is placed: with focus, the selection is clamped to the new text
// (selecting 3 to 8 in text now 6 long gives 3 to 6); without focus, a cursor that ended at the
// old text's end, such as 5 in "hello" becoming "hello world", moves to 11 and the view scrolls to
// the bottom.
void TranscriptEditor::applyTranscriptDiff(const QString &text, bool editable) {
    setReadOnly(!editable);
    applyStyle();
    // The read-only state and the style are set even when the text itself has not changed.
    if (m_shownText == text)
        return;
    const QTextCursor before = textCursor();
    const qsizetype location = std::min(before.position(), before.anchor());
    const qsizetype length = std::abs(before.position() - before.anchor());
    const qsizetype oldLength = m_shownText.size();

    const TextDiff diff = TextDiff::between(m_shownText, text);
    replaceRange(diff.position, diff.removedLength, diff.inserted);
    // The history learns of the change only by its position and lengths.
    m_history.recordOtherChange(diff.position, diff.removedLength, diff.inserted.size());

    QTextCursor after(document());
    if (hasFocus()) {
        const qsizetype start = std::min(location, text.size());
        after.setPosition(int(start));
        after.setPosition(int(start + std::min(length, text.size() - start)), QTextCursor::KeepAnchor);
        setTextCursor(after);
    } else if (location + length == oldLength) {
        // The newest words stay in view.
        after.movePosition(QTextCursor::End);
        setTextCursor(after);
        verticalScrollBar()->setValue(verticalScrollBar()->maximum());
    }
}

// The caller's cursor is kept, and the earlier m_applying value is saved and put back, so a call
// made during another application leaves the flag set.
void TranscriptEditor::replaceRange(qsizetype position, qsizetype removedLength, const QString &inserted) {
    const QTextCursor kept = textCursor();
    const bool wasApplying = m_applying;
    m_applying = true;
    QTextCursor cursor(document());
    cursor.setPosition(int(position));
    cursor.setPosition(int(position + removedLength), QTextCursor::KeepAnchor);
    cursor.insertText(inserted);
    // The shown text is read back from the document, so it matches exactly what the document
    // holds.
    m_shownText = documentText();
    m_applying = wasApplying;
    // The document moves the user's cursor with the edit; the caller decides where it goes.
    setTextCursor(kept);
}

// Qt's plain text turns no-break spaces and line separators into spaces and newlines; only the
// paragraph separator between blocks stands for a newline here.
QString TranscriptEditor::documentText() const {
    // toRawText keeps those characters as they are, and turns the block breaks into newlines.
    return document()->toRawText().replace(QChar::ParagraphSeparator, u'\n');
}

void TranscriptEditor::userTextChanged() {
    // Changes made by replaceRange and clearLiveText are not recorded as the user's edits.
    if (m_applying)
        return;
    const QString text = documentText();
    // The history receives the text from before and after the edit, and only then does m_shownText
    // move on.
    m_history.recordUserEdit(m_shownText, text);
    m_shownText = text;
    if (onEdit)
        onEdit(text);
}

void TranscriptEditor::restore(const std::optional<EditHistory::Result> &result) {
    // No result (nothing left to undo or redo) leaves the text and the caret untouched.
    if (!result)
        return;
    const TextDiff diff = TextDiff::between(m_shownText, result->text);
    replaceRange(diff.position, diff.removedLength, diff.inserted);
    QTextCursor caret(document());
    caret.setPosition(int(result->caret));
    setTextCursor(caret);
    // The change was applied with m_applying set, so userTextChanged skipped it; onEdit is called
    // here instead.
    if (onEdit)
        onEdit(m_shownText);
}

void TranscriptEditor::clearLiveText() {
    // The flag keeps the clearing out of the user's edits, and the history is emptied so that undo
    // cannot bring back an earlier transcript.
    m_applying = true;
    setPlainText(QString());
    m_applying = false;
    m_shownText.clear();
    m_history.clear();
    moveCursor(QTextCursor::Start);
    verticalScrollBar()->setValue(0);
}

void TranscriptEditor::mousePressEvent(QMouseEvent *event) {
    // The window is asked for the keyboard first; the base class then places the caret and takes
    // focus.
    if (onFocusRequest)
        onFocusRequest();
    QPlainTextEdit::mousePressEvent(event);
}

void TranscriptEditor::focusInEvent(QFocusEvent *event) {
    QPlainTextEdit::focusInEvent(event);
    // onBegin fires only when the editor is editable, each time it gains focus.
    if (!isReadOnly() && onBegin)
        onBegin();
}

namespace {

// The text a key gives without Control, which turns letters into control characters.
QString plainText(const QKeyEvent &event) {
    const QString text = event.text();
    // Printable text is returned as it is.
    if (!text.isEmpty() && text.at(0).isPrint())
        return text;
    const int key = event.key();
    // With Control held, a letter arrives as a control character, so it is rebuilt from the key
    // code, which runs A to Z: Key_C gives "c", or "C" with Shift.
    if (key >= Qt::Key_A && key <= Qt::Key_Z) {
        const QChar letter = QChar(u'a' + (key - Qt::Key_A));
        return event.modifiers().testFlag(Qt::ShiftModifier) ? QString(letter.toUpper()) : QString(letter);
    }
    return text;
}

} // namespace

bool TranscriptEditor::event(QEvent *event) {
    // When Control is the hold key, Control chords are claimed as key presses, so they reach
    // keyPressEvent and do not start shortcuts.
    if (event->type() == QEvent::ShortcutOverride && m_controlIsHoldKey &&
        static_cast<QKeyEvent *>(event)->modifiers().testFlag(Qt::ControlModifier) && m_controlIsHoldKey()) {
        event->accept();
        return true;
    }
    return QPlainTextEdit::event(event);
}

void TranscriptEditor::keyPressEvent(QKeyEvent *event) {
    // While Control is the held key, the press is replayed without Control, so Control with A
    // types "a" and does not select all; whether it was accepted is copied back.
    if (event->modifiers().testFlag(Qt::ControlModifier) && m_controlIsHoldKey && m_controlIsHoldKey()) {
        QKeyEvent plain(event->type(), event->key(), event->modifiers() & ~Qt::ControlModifier,
                        plainText(*event), event->isAutoRepeat(), ushort(event->count()));
        QPlainTextEdit::keyPressEvent(&plain);
        event->setAccepted(plain.isAccepted());
        return;
    }
    // Undo and redo go through the editor's own history; in a read-only editor they are swallowed
    // and do nothing.
    if (event->matches(QKeySequence::Undo)) {
        if (!isReadOnly())
            restore(m_history.undo(m_shownText));
        return;
    }
    if (event->matches(QKeySequence::Redo)) {
        if (!isReadOnly())
            restore(m_history.redo(m_shownText));
        return;
    }
    // Every other key goes to the plain text editor's default handling.
    QPlainTextEdit::keyPressEvent(event);
}

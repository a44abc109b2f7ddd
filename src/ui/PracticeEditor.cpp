// SPDX-License-Identifier: MIT
#include "ui/PracticeEditor.h"

#include "app/PracticeFieldModel.h"
#include "overlay/views/ColorConversion.h"
#include "style/BrandPalette.h"

#include <QScopedValueRollback>
#include <QTextBlock>
#include <QTextDocument>

PracticeEditor::PracticeEditor(PracticeFieldModel &model, QWidget *parent)
    : QPlainTextEdit(parent)
    , m_model(model) {
    setObjectName(QStringLiteral("practiceEditor"));
    setAccessibleName(QStringLiteral("Your practice space"));
    setUndoRedoEnabled(true);
    setFrameShape(QFrame::NoFrame);
    QFont font = this->font();
    font.setPixelSize(16);
    setFont(font);
    // Text inset 10 across and 14 down, inside the field's own border.
    document()->setDocumentMargin(0);
    setViewportMargins(10, 14, 10, 14);
    // Clear, so that the field's rounded white background shows to its corners.
    QPalette colors = palette();
    colors.setColor(QPalette::Base, Qt::transparent);
    colors.setColor(QPalette::Window, Qt::transparent);
    colors.setColor(QPalette::Text, toQColor(brandInk()));
    setPalette(colors);
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    m_model.setEditor(this);
    connect(this, &QPlainTextEdit::textChanged, this, &PracticeEditor::typed);
    connect(&m_model, &PracticeFieldModel::textChanged, this, &PracticeEditor::syncText);
    syncText();
}

PracticeEditor::~PracticeEditor() {
    m_model.setEditor(nullptr);
}

void PracticeEditor::setEditable(bool editable) {
    setReadOnly(!editable);
}

void PracticeEditor::syncText() {
    if (toPlainText() != m_model.text())
        setString(m_model.text());
}

TextRange PracticeEditor::selectedRange() const {
    const QTextCursor cursor = textCursor();
    return {cursor.selectionStart(), cursor.selectionEnd() - cursor.selectionStart()};
}

void PracticeEditor::setString(const QString &text) {
    const QScopedValueRollback<bool> setting(m_settingString, true);
    // Replaces the document without an undo step (and drops the history the old text had).
    setPlainText(text);
}

void PracticeEditor::setSelectedRange(TextRange range) {
    QTextCursor cursor = textCursor();
    cursor.setPosition(int(range.location));
    cursor.setPosition(int(range.location + range.length), QTextCursor::KeepAnchor);
    setTextCursor(cursor);
}

void PracticeEditor::scrollToSelection() {
    ensureCursorVisible();
}

void PracticeEditor::removeAllUndoActions() {
    document()->clearUndoRedoStacks();
}

void PracticeEditor::typed() {
    if (!m_settingString)
        m_model.setText(toPlainText());
}

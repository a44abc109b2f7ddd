// SPDX-License-Identifier: MIT
#include "FakeFloatingWindows.h"
#include "FakeMotionPreference.h"
#include "VirtualClock.h"
#include "Wait.h"
#include "overlay/OverlayModel.h"
#include "overlay/views/ModeNoticeView.h"
#include "overlay/views/OverlayCardView.h"
#include "overlay/views/OverlayPanelWindow.h"
#include "overlay/views/ProcessingSpinner.h"
#include "overlay/views/TranscriptEditor.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QGraphicsOpacityEffect>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTextDocument>
#include <QWindow>
#include <gtest/gtest.h>

namespace {

using Kind = OverlayState::Kind;
using Mode = SharedConfig::DictationMode;

class TranscriptEditorTest : public ::testing::Test {
protected:
    TranscriptEditor editor;
    QStringList edits;

    void SetUp() override {
        editor.onEdit = [this](const QString &text) { edits << text; };
        editor.resize(300, 100);
    }

    void focus() {
        editor.show();
        editor.activateWindow();
        editor.setFocus();
        ASSERT_TRUE(waitUntil([&] { return editor.hasFocus(); }));
    }

    void setCaret(int position) {
        QTextCursor cursor = editor.textCursor();
        cursor.setPosition(position);
        editor.setTextCursor(cursor);
    }
};

template <typename T> T *find(QWidget &root, const char *name) {
    T *widget = root.findChild<T *>(QString::fromLatin1(name));
    EXPECT_NE(widget, nullptr) << name;
    return widget;
}

} // namespace

TEST_F(TranscriptEditorTest, RecognitionReplacesOnlyTheChangedMiddle) {
    editor.applyTranscriptDiff(QStringLiteral("hello word"), true);
    QSignalSpy changes(editor.document(), &QTextDocument::contentsChange);
    editor.applyTranscriptDiff(QStringLiteral("hello world"), true);
    ASSERT_EQ(changes.size(), 1);
    EXPECT_EQ(changes[0], (QVariantList{9, 0, 1}));
    EXPECT_EQ(editor.toPlainText(), QStringLiteral("hello world"));
    // Not editing, caret at the end: it follows the newest words.
    EXPECT_EQ(editor.textCursor().position(), 11);

    changes.clear();
    editor.applyTranscriptDiff(QStringLiteral("hello wor"), true);
    EXPECT_EQ(changes[0], (QVariantList{9, 2, 0}));
    editor.applyTranscriptDiff(QStringLiteral("hello wor"), false);
    EXPECT_TRUE(editor.isReadOnly());

    editor.applyTranscriptDiff(QStringLiteral("I \U0001F600 it"), true);
    editor.applyTranscriptDiff(QStringLiteral("I \U0001F603 it"), true);
    EXPECT_EQ(editor.toPlainText(), QStringLiteral("I \U0001F603 it"));
    EXPECT_TRUE(edits.isEmpty());
}

TEST_F(TranscriptEditorTest, CaretStaysWhileTheUserEdits) {
    editor.applyTranscriptDiff(QStringLiteral("hello word"), true);
    focus();
    setCaret(5);
    editor.applyTranscriptDiff(QStringLiteral("hello world"), true);
    EXPECT_EQ(editor.textCursor().position(), 5);

    // Shrinking below the caret clamps it to the new end.
    setCaret(11);
    editor.applyTranscriptDiff(QStringLiteral("hel"), true);
    EXPECT_EQ(editor.textCursor().position(), 3);
    EXPECT_TRUE(edits.isEmpty());
}

TEST_F(TranscriptEditorTest, NotFollowingWhenTheCaretWasInside) {
    editor.applyTranscriptDiff(QStringLiteral("aaa"), true);
    setCaret(1);
    editor.applyTranscriptDiff(QStringLiteral("aaab"), true);
    EXPECT_EQ(editor.textCursor().position(), 1);
}

TEST_F(TranscriptEditorTest, TypingIsReportedAndUndoneWithoutTheRecognition) {
    editor.applyTranscriptDiff(QStringLiteral("hello world"), true);
    focus();
    setCaret(11);
    QTest::keyClicks(&editor, QStringLiteral(" ok"));
    ASSERT_FALSE(edits.isEmpty());
    EXPECT_EQ(edits.last(), QStringLiteral("hello world ok"));

    edits.clear();
    editor.applyTranscriptDiff(QStringLiteral("Hello world ok"), true);
    EXPECT_TRUE(edits.isEmpty());
    QTest::keySequence(&editor, QKeySequence::Undo);
    EXPECT_EQ(editor.toPlainText(), QStringLiteral("Hello world"));
    EXPECT_EQ(edits, QStringList{QStringLiteral("Hello world")});
    QTest::keySequence(&editor, QKeySequence::Undo);
    EXPECT_EQ(editor.toPlainText(), QStringLiteral("Hello world"));

    // A new dictation starts empty, with nothing to undo.
    QTest::keyClicks(&editor, QStringLiteral("!"));
    editor.clearLiveText();
    QTest::keySequence(&editor, QKeySequence::Undo);
    EXPECT_TRUE(editor.toPlainText().isEmpty());
    EXPECT_EQ(editor.textCursor().position(), 0);
}

// One typed character is the only change reported, and one undo takes back exactly it, whatever the
// recognised text holds.
TEST_F(TranscriptEditorTest, TypedCharacterIsTheOnlyEdit) {
    const struct {
        const char *name;
        QString recognised;
    } cases[] = {
        {"plain words", QStringLiteral("see you")},
        {"no-break space", QStringLiteral("see\u00A0you")},
        {"line separator", QStringLiteral("see\u2028you")},
        {"newline", QStringLiteral("see\nyou")},
    };
    focus();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        editor.clearLiveText();
        editor.applyTranscriptDiff(c.recognised, true);
        edits.clear();
        setCaret(int(c.recognised.size()));
        QTest::keyClicks(&editor, QStringLiteral("!"));
        EXPECT_EQ(edits, QStringList{c.recognised + u'!'});
        QTest::keySequence(&editor, QKeySequence::Undo);
        EXPECT_EQ(edits.last(), c.recognised);
    }
}

TEST_F(TranscriptEditorTest, HeldHoldKeyDoesNotMakeShortcuts) {
    editor.applyTranscriptDiff(QStringLiteral("hi"), true);
    focus();
    setCaret(2);
    bool holdKeyDown = true;
    editor.setControlIsHoldKey([&] { return holdKeyDown; });
    // As X11 reports them: Control turns the letters into control characters.
    const auto press = [&](int key, Qt::KeyboardModifiers modifiers, char16_t text) {
        QKeyEvent event(QEvent::KeyPress, key, modifiers, QString(QChar(text)));
        QCoreApplication::sendEvent(&editor, &event);
    };
    press(Qt::Key_A, Qt::ControlModifier, u'\x01');
    press(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier, u'\x1a');
    press(Qt::Key_1, Qt::ControlModifier, u'1');
    EXPECT_EQ(editor.toPlainText(), QStringLiteral("hiaZ1"));
    // A real Control: Ctrl+A selects all.
    holdKeyDown = false;
    QTest::keyClick(&editor, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(editor.textCursor().selectedText(), QStringLiteral("hiaZ1"));
}

TEST_F(TranscriptEditorTest, HeldHoldKeyDoesNotTriggerApplicationShortcuts) {
    editor.applyTranscriptDiff(QString(), true);
    bool holdKeyDown = true;
    editor.setControlIsHoldKey([&] { return holdKeyDown; });
    QAction quit;
    quit.setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    quit.setShortcutContext(Qt::ApplicationShortcut);
    editor.addAction(&quit);
    QSignalSpy triggered(&quit, &QAction::triggered);
    focus();
    ASSERT_TRUE(waitUntil([&] { return QApplication::activeWindow() == &editor; }));

    QTest::keyClick(&editor, Qt::Key_Q, Qt::ControlModifier);
    EXPECT_EQ(editor.toPlainText(), QStringLiteral("q"));
    EXPECT_EQ(triggered.size(), 0);
    holdKeyDown = false;
    QTest::keyClick(&editor, Qt::Key_Q, Qt::ControlModifier);
    EXPECT_EQ(triggered.size(), 1);
    EXPECT_EQ(editor.toPlainText(), QStringLiteral("q"));
}

class OverlayCardTest : public ::testing::Test {
protected:
    VirtualClock clock;
    FakeMotionPreference motion;
    OverlayModel model;
    OverlayCardView card{model, clock, motion};

    void SetUp() override { card.resize(464, 220); }
    QString text(const char *name) { return find<QLabel>(card, name)->text(); }
    bool shown(const char *name) { return !find<QWidget>(card, name)->isHidden(); }
    double opacity(const char *name) {
        return qobject_cast<QGraphicsOpacityEffect *>(find<QWidget>(card, name)->graphicsEffect())->opacity();
    }
};

TEST_F(OverlayCardTest, ListeningAndEditing) {
    model.setMode(Mode::raw);
    model.setState(OverlayState::of(Kind::listening));
    EXPECT_EQ(text("overlayTitle"), QStringLiteral("Listening"));
    EXPECT_EQ(text("overlayPlaceholder"), QStringLiteral("Your words appear here…"));
    EXPECT_EQ(text("overlayHint"), QStringLiteral("Release to insert · Click words to correct"));
    EXPECT_TRUE(shown("stopButton"));
    EXPECT_TRUE(shown("modeBadge"));
    EXPECT_EQ(find<QWidget>(card, "modeBadge")->toolTip(), QStringLiteral("Speech to text"));
    EXPECT_FALSE(shown("doneButton"));
    EXPECT_FALSE(card.editor().isReadOnly());

    model.setText(QStringLiteral("hi"));
    EXPECT_FALSE(shown("overlayPlaceholder"));
    EXPECT_EQ(card.editor().toPlainText(), QStringLiteral("hi"));

    model.setEditing(true);
    EXPECT_EQ(text("overlayTitle"), QStringLiteral("Listening"));
    EXPECT_EQ(text("overlayHint"), QStringLiteral("Your corrections stay as you speak."));
    EXPECT_FALSE(shown("modeBadge"));
    EXPECT_TRUE(shown("doneButton"));

    bool finished = false;
    model.onFinishEditing = [&] { finished = true; };
    find<QPushButton>(card, "doneButton")->click();
    EXPECT_TRUE(finished);
    EXPECT_FALSE(model.isEditing());

    bool closed = false;
    model.onClose = [&] { closed = true; };
    QTest::mouseClick(find<QWidget>(card, "stopButton"), Qt::LeftButton);
    EXPECT_TRUE(closed);
    EXPECT_EQ(find<QWidget>(card, "stopButton")->accessibleName(),
              QStringLiteral("Stop and insert current transcript"));
}

TEST_F(OverlayCardTest, MessageAndProcessing) {
    model.setState(OverlayState::messageState(QStringLiteral("No speech detected")));
    EXPECT_EQ(text("overlayTitle"), QStringLiteral("No speech detected"));
    EXPECT_EQ(text("overlayPlaceholder"), QStringLiteral("No speech detected"));
    EXPECT_FALSE(shown("overlayFooter"));
    EXPECT_FALSE(shown("stopButton"));
    EXPECT_TRUE(card.editor().isReadOnly());

    model.setState(OverlayState::of(Kind::processing));
    EXPECT_TRUE(shown("overlayFooter"));
    EXPECT_TRUE(shown("processingLayer"));
    EXPECT_EQ(text("processingLabel"), QStringLiteral("Processing your words"));
    EXPECT_FALSE(shown("overlayPlaceholder"));
    EXPECT_TRUE(card.editor().testAttribute(Qt::WA_TransparentForMouseEvents));
    const auto *dimming =
        qobject_cast<QGraphicsOpacityEffect *>(card.editor().parentWidget()->graphicsEffect());
    ASSERT_NE(dimming, nullptr);
    EXPECT_DOUBLE_EQ(dimming->opacity(), 0.22);
    // Opaque surface (no compositor): no blur.
    EXPECT_FALSE(card.editor().graphicsEffect()->isEnabled());
    card.setTranslucent(true);
    EXPECT_TRUE(card.editor().graphicsEffect()->isEnabled());

    model.setState(OverlayState::of(Kind::preparing));
    EXPECT_EQ(text("processingLabel"), QStringLiteral("Getting ready to listen"));
    EXPECT_EQ(text("overlayHint"), QStringLiteral("Connecting your microphone…"));
}

TEST_F(OverlayCardTest, SpinnerTurnsOnlyOnScreen) {
    model.setState(OverlayState::of(Kind::processing));
    card.show();
    auto *spinner = find<ProcessingSpinner>(card, "processingSpinner");
    EXPECT_TRUE(spinner->isTurning());
    card.hide();
    EXPECT_FALSE(spinner->isTurning());
    clock.advance(1.0);
    EXPECT_FALSE(spinner->isTurning());
}

TEST_F(OverlayCardTest, BusyLookFadesInAndOut) {
    model.setState(OverlayState::of(Kind::listening));
    card.show();
    model.setState(OverlayState::of(Kind::processing));
    EXPECT_DOUBLE_EQ(opacity("transcriptLayer"), 1.0);
    EXPECT_DOUBLE_EQ(opacity("processingLayer"), 0.0);
    clock.advance(0.09);
    // Half way through an ease-in-out curve is half way through the change.
    EXPECT_NEAR(opacity("transcriptLayer"), 0.61, 0.005);
    EXPECT_NEAR(opacity("processingLayer"), 0.5, 0.005);
    EXPECT_TRUE(shown("processingLayer"));
    clock.advance(0.09);
    EXPECT_DOUBLE_EQ(opacity("transcriptLayer"), 0.22);
    EXPECT_DOUBLE_EQ(opacity("processingLayer"), 1.0);

    model.setState(OverlayState::of(Kind::listening));
    clock.advance(0.09);
    EXPECT_NEAR(opacity("transcriptLayer"), 0.61, 0.005);
    EXPECT_TRUE(shown("processingLayer"));
    clock.advance(0.09);
    EXPECT_DOUBLE_EQ(opacity("transcriptLayer"), 1.0);
    EXPECT_FALSE(shown("processingLayer"));
}

TEST_F(OverlayCardTest, BusyLookSwitchesAtOnceUnderReducedMotion) {
    motion.reduce = true;
    model.setState(OverlayState::of(Kind::listening));
    card.show();
    model.setState(OverlayState::of(Kind::preparing));
    EXPECT_DOUBLE_EQ(opacity("transcriptLayer"), 0.22);
    EXPECT_DOUBLE_EQ(opacity("processingLayer"), 1.0);
    model.setState(OverlayState::of(Kind::listening));
    EXPECT_DOUBLE_EQ(opacity("transcriptLayer"), 1.0);
    EXPECT_FALSE(shown("processingLayer"));
}

TEST_F(OverlayCardTest, BusyTranscriptIsHiddenFromAccessibility) {
    model.setState(OverlayState::of(Kind::listening));
    card.show();
    QAccessibleInterface *layer =
        QAccessible::queryAccessibleInterface(find<QWidget>(card, "transcriptLayer"));
    ASSERT_NE(layer, nullptr);
    EXPECT_FALSE(layer->state().invisible);
    EXPECT_EQ(layer->childCount(), 2);

    model.setState(OverlayState::of(Kind::processing));
    EXPECT_TRUE(layer->state().invisible);
    EXPECT_EQ(layer->childCount(), 0);
    EXPECT_EQ(layer->child(0), nullptr);

    model.setEditing(true);
    EXPECT_FALSE(layer->state().invisible);
    EXPECT_EQ(layer->childCount(), 2);
}

TEST(OverlayPanelWindowTest, NoticeOrCardAndFocusGivenBack) {
    VirtualClock clock;
    FakeMotionPreference motion;
    FakeFloatingWindows floating;
    OverlayModel model;
    OverlayPanelWindow panel(model, clock, motion, floating);
    EXPECT_TRUE(panel.windowHandle()->flags().testFlag(Qt::WindowDoesNotAcceptFocus));

    model.setState(OverlayState::modeChanged(true));
    panel.setClickThrough(true);
    panel.setContentSize(QSize(328, 116));
    panel.moveTo(QPoint(100, 700));
    panel.orderFront(false);
    EXPECT_TRUE(panel.notice().windowHandle()->flags().testFlag(Qt::WindowTransparentForInput));
    EXPECT_EQ(panel.notice().geometry(), QRect(100, 700, 328, 116));
    EXPECT_EQ(panel.notice().accessibleName(), QStringLiteral("Screen awareness on"));
    EXPECT_TRUE(panel.notice().isVisible());
    EXPECT_TRUE(panel.isVisible());
    // No compositor: the window is cut to the capsule.
    EXPECT_EQ(panel.notice().mask().boundingRect(), QRect(32, 32, 264, 52));

    model.setState(OverlayState::of(Kind::listening));
    panel.setClickThrough(false);
    panel.setContentSize(QSize(464, 220));
    panel.orderFront(false);
    EXPECT_FALSE(panel.notice().isVisible());
    EXPECT_EQ(floating.floated, QList<quint64>{panel.winId()});
    EXPECT_EQ(panel.size(), QSize(464, 220));
    EXPECT_FALSE(panel.windowHandle()->flags().testFlag(Qt::WindowTransparentForInput));
    EXPECT_EQ(panel.mask().boundingRect(), QRect(32, 32, 400, 156));

    // A click into the transcript takes the keyboard and remembers who had it.
    floating.active = 77;
    QTest::mousePress(panel.card().editor().viewport(), Qt::LeftButton);
    EXPECT_FALSE(panel.windowHandle()->flags().testFlag(Qt::WindowDoesNotAcceptFocus));
    EXPECT_EQ(floating.activated.last(), panel.winId());
    ASSERT_TRUE(waitUntil([&] { return panel.isActiveWindow(); }));
    panel.orderOut();
    EXPECT_FALSE(panel.isVisible());
    EXPECT_TRUE(panel.windowHandle()->flags().testFlag(Qt::WindowDoesNotAcceptFocus));
    EXPECT_EQ(floating.activated.last(), 77u);
}

// SPDX-License-Identifier: MIT
#include "app/PracticeStepModel.h"

#include "DictationRig.h"
#include "FakeApplicationActivations.h"
#include "FakeHotkeySettings.h"
#include "FakeKeyboardLayout.h"
#include "FakePracticeTextView.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <gtest/gtest.h>
#include <optional>

namespace {

using Mode = SharedConfig::DictationMode;

// Mixes in DictationRig, which supplies the controller, inserter, transcriber, workspace and
// editor used below, and builds one practice page over them with the hotkey, layout and activation
// fakes.
class PracticeStepModelTest : public ::testing::Test, protected DictationRig {
protected:
    PracticeStepModelTest() {
        ownWindows.active = true;
        // Key code 16 types "y" in the fake layout, which is why the shortcut on code 16 in a
        // later test reads Ctrl+Alt+Y.
        layout.characters = {{16, QStringLiteral("y")}};
    }

    // One practice dictation from press to delivery.
    void dictate(const QString &text) {
        // Raw mode, so the recognized text is delivered as given, which the expected field texts
        // rely on.
        listen(Mode::raw);
        recognize(text);
        release();
    }

    FakeHotkeySettings hotkeys;
    FakeKeyboardLayout layout;
    FakeApplicationActivations activations;
    // Held in an optional so a test can destroy the page with reset and check what its hooks do
    // afterwards.
    std::optional<PracticeStepModel> page{
        std::in_place,
        PracticeStepModel::Environment{controller, hotkeys.polished, layout, workspace, activations,
                                       QUrl(QStringLiteral("https://quillora.example/"))}};
    // A reference into the page; it must not be used after page.reset().
    PracticeFieldModel &field = page->field();
};

// Describes the running process, so activating it stands for the app's own window becoming active.
const RunningApplication ownProcess{QCoreApplication::applicationPid(), std::nullopt, QString()};

} // namespace

TEST(PracticeFieldModelTest, InsertsAtTheCapturedSelectionClampedToTheText) {
    struct Case {
        const char *name;
        QString text;
        std::optional<TextRange> viewSelection; // none: no text view
        QString textWhenInserted;               // the text may change between capture and delivery
        QString dictated;
        QString expected;
        qsizetype caret;
    };
    // Trace "length beyond the text": range 2..5 is captured on "abcdef", the text shrinks to
    // "abcd", the range is clamped to 2..4, "cd" becomes "X" giving "abX" with the caret at 3. For
    // the emoji case the wave is two UTF-16 units, so location 2 lies after it and the inserted
    // smiley adds two more, caret 4. Without a view the text is appended and caret is unused.
    const Case cases[] = {
        {"caret in the middle", QStringLiteral("Hello world"), TextRange{5, 0}, QStringLiteral("Hello world"),
         QStringLiteral(","), QStringLiteral("Hello, world"), 6},
        {"selection replaced", QStringLiteral("Hello world"), TextRange{6, 5}, QStringLiteral("Hello world"),
         QStringLiteral("there"), QStringLiteral("Hello there"), 11},
        {"location beyond a shortened text", QStringLiteral("abcdef"), TextRange{6, 0}, QStringLiteral("abc"),
         QStringLiteral("X"), QStringLiteral("abcX"), 4},
        {"length beyond the text", QStringLiteral("abcdef"), TextRange{2, 3}, QStringLiteral("abcd"),
         QStringLiteral("X"), QStringLiteral("abX"), 3},
        {"no view: the end of the text", QStringLiteral("abc"), std::nullopt, QStringLiteral("abc"),
         QStringLiteral(" def"), QStringLiteral("abc def"), -1},
        {"positions in UTF-16 units", QStringLiteral("👋 hi"), TextRange{2, 0}, QStringLiteral("👋 hi"),
         QStringLiteral("🙂"), QStringLiteral("👋🙂 hi"), 4},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PracticeFieldModel field;
        FakePracticeTextView view;
        field.setText(c.text);
        if (c.viewSelection) {
            view.selection = *c.viewSelection;
            field.setEditor(&view);
        }
        // Capturing returns the text as it was at that moment, and the field keeps the selection
        // for the later insert.
        EXPECT_EQ(field.captureSelectionAndText(), c.text);
        // The text changes between capture and insert, which is what the clamping cases exercise.
        field.setText(c.textWhenInserted);

        field.insertAtCapturedSelection(c.dictated);

        EXPECT_EQ(field.text(), c.expected);
        if (c.viewSelection) {
            EXPECT_EQ(view.string, c.expected);
            // After an insert the view holds the new text, the caret sits collapsed just after the
            // dictated words and is scrolled into view, while the captured selection stays as it
            // was captured.
            EXPECT_EQ(view.selection, (TextRange{c.caret, 0}));
            EXPECT_EQ(view.scrolledTo, view.selection);
            EXPECT_EQ(field.capturedSelection(), *c.viewSelection);
        }
    }
}

TEST(PracticeFieldModelTest, ClearEmptiesTextAndUndoHistory) {
    PracticeFieldModel field;
    FakePracticeTextView view;
    field.setEditor(&view);
    field.setText(QStringLiteral("typed"));
    view.string = field.text();
    view.selection = {5, 0};
    // Clearing empties the text in both the field and the view, drops undo history and puts the
    // caret at 0.
    field.clearPracticeField();
    EXPECT_TRUE(field.text().isEmpty());
    EXPECT_TRUE(view.string.isEmpty());
    EXPECT_FALSE(view.hasUndoHistory);
    EXPECT_EQ(view.selection, (TextRange{0, 0}));
}

TEST_F(PracticeStepModelTest, DictationOnTheShownPageGoesIntoTheFieldAtTheCaret) {
    FakePracticeTextView view;
    field.setEditor(&view);
    field.setText(QStringLiteral("Hi Tovi!"));
    // The selection covers "Tovi", so "Sam" replaces it: "Hi Sam!", caret 3 + 3 = 6, and nothing
    // goes through the inserter.
    view.selection = {3, 4};
    page->pageShown();

    dictate(QStringLiteral("Sam"));

    EXPECT_EQ(field.text(), QStringLiteral("Hi Sam!"));
    EXPECT_EQ(view.selection, (TextRange{6, 0}));
    EXPECT_TRUE(inserter.insertions.isEmpty());
    EXPECT_EQ(page->statusText(),
              QStringLiteral("You did it! Your voice became text. Try again, or finish setup."));
}

TEST_F(PracticeStepModelTest, AnotherApplicationCancelsButKeepsTheHooks) {
    page->pageShown();
    listen(Mode::raw);
    recognize(QStringLiteral("lost words"));
    // The app's own process becoming active leaves the dictation running.
    activations.activate(ownProcess);
    EXPECT_TRUE(controller.isBusy()) << "our own window becoming active cancels nothing";

    // Another app becoming active cancels the dictation and resets the status; the stop the
    // transcriber reports afterwards puts no text in the field, and the hooks stay installed, so
    // the next dictation lands in the field.
    activations.activate(editor);
    EXPECT_EQ(page->statusText(), QStringLiteral("Ready to try again."));
    transcriber.reportStop();
    EXPECT_TRUE(field.text().isEmpty());

    dictate(QStringLiteral("second try"));
    EXPECT_EQ(field.text(), QStringLiteral("second try"));
}

TEST_F(PracticeStepModelTest, HooksLiveWhileThePageIsShownAndTheMainWindowOpen) {
    EXPECT_FALSE(controller.practiceOutput);
    page->pageShown();
    // Showing the page installs the output and context hooks on the controller.
    ASSERT_TRUE(controller.practiceOutput);
    ASSERT_TRUE(controller.practiceContext);

    // Closing the main window removes both hooks, so a dictation falls back to the normal inserter
    // and the field stays empty.
    page->mainWindowWillClose();
    EXPECT_FALSE(controller.practiceOutput);
    EXPECT_FALSE(controller.practiceContext);
    dictate(QStringLiteral("pasted"));
    ASSERT_EQ(inserter.insertions.size(), 1) << "with the hooks gone the text is pasted as usual";
    EXPECT_TRUE(field.text().isEmpty());

    // The hooks return when the main window becomes key again, but only while the page is shown;
    // hiding the page also stops observing app activations.
    page->mainWindowDidBecomeKey();
    EXPECT_TRUE(controller.practiceOutput);
    page->pageHidden();
    EXPECT_FALSE(controller.practiceOutput);
    EXPECT_FALSE(activations.isObserved());
    page->mainWindowDidBecomeKey();
    EXPECT_FALSE(controller.practiceOutput) << "only while the page is on screen";

    // Hooks that outlive the page deliver nowhere.
    page->pageShown();
    // Copies of the hooks are kept past the page's destruction: the context then yields empty text
    // and the output drops its text.
    const auto context = controller.practiceContext;
    const auto output = controller.practiceOutput;
    page.reset();
    EXPECT_FALSE(controller.practiceOutput);
    EXPECT_TRUE(context().isEmpty());
    output(QStringLiteral("dropped"));
}

TEST_F(PracticeStepModelTest, TextsFollowTheHoldToTalkShortcut) {
    EXPECT_EQ(page->pressTitle(), QStringLiteral("Press and hold Right Ctrl"));
    EXPECT_EQ(page->pressDetail(), QStringLiteral("Use the Right Ctrl key on your keyboard."));
    EXPECT_EQ(page->keycapLabel(), QStringLiteral("Right Ctrl"));
    EXPECT_EQ(page->statusText(), QStringLiteral("Ready - hold Right Ctrl to try it."));

    // The spy needs the page's QObject pointer, taken from inside the optional.
    QSignalSpy hotkeyChanges(page.operator->(), &PracticeStepModel::hotkeyChanged);
    // Code 16 with control and option reads Ctrl+Alt+Y through the fake layout; the change is
    // announced once and every text follows it.
    hotkeys.polished.setConfig(HotkeyConfig::combo(16, ModifierFlag::control | ModifierFlag::option));
    EXPECT_EQ(hotkeyChanges.size(), 1);
    EXPECT_EQ(page->pressTitle(), QStringLiteral("Press and hold Ctrl+Alt+Y"));
    EXPECT_EQ(page->releaseTitle(), QStringLiteral("Release Ctrl+Alt+Y"));
    EXPECT_EQ(page->pressDetail(), QStringLiteral("Use your saved hold-to-talk shortcut."));
    EXPECT_EQ(page->keycapLabel(), QStringLiteral("Ctrl+Alt+Y"));
}

TEST_F(PracticeStepModelTest, ClearAndTryAgainBringsBackTheReadyHint) {
    FakePracticeTextView view;
    field.setEditor(&view);
    page->pageShown();
    dictate(QStringLiteral("words"));
    // A finished dictation leaves a status, which clearAndTryAgain must replace with the ready
    // hint.
    ASSERT_FALSE(controller.practiceStatus().isEmpty());

    page->clearAndTryAgain();
    EXPECT_TRUE(field.text().isEmpty());
    EXPECT_FALSE(view.hasUndoHistory);
    EXPECT_EQ(page->statusText(), QStringLiteral("Ready - hold Right Ctrl to try it."));
}

TEST_F(PracticeStepModelTest, HowToOpensTheSiteOnlyWhenItParses) {
    page->openHowTo();
    EXPECT_EQ(workspace.openedURLs, QList<QUrl>{QUrl(QStringLiteral("https://quillora.example/"))});
    PracticeStepModel broken({controller, hotkeys.polished, layout, workspace, activations,
                              QUrl(QStringLiteral("http://[broken"), QUrl::StrictMode)});
    broken.openHowTo();
    EXPECT_EQ(workspace.openedURLs.size(), 1);
}

// SPDX-License-Identifier: MIT
// The whole dictation road on the application's own composition: a held hold-to-talk key under the test
// session's X server, speech from the virtual microphone streamed to a stand-in of the speech service with a
// credential minted by the real product server, the text pasted into a real GTK 3 text field, the usage
// counted by the server; in the screen-aware mode the field's window read through AT-SPI and rewritten by
// the server with a stand-in language model.
#include "CompositionRig.h"
#include "DesktopTools.h"
#include "GtkTextWindow.h"
#include "VirtualClock.h"
#include "Wait.h"
#include "app/AppState.h"
#include "diagnostics/DiagnosticsLog.h"
#include "dictation/DictationController.h"
#include "dictation/HotkeyManager.h"
#include "main/AppComposition.h"
#include "overlay/OverlayController.h"
#include "overlay/OverlayModel.h"
#include "overlay/views/OverlayCardView.h"
#include "overlay/views/OverlayPanelWindow.h"
#include "overlay/views/TranscriptEditor.h"
#include "paste/TextInserter.h"
#include "platform/Workspace.h"
#include "platform/linux/QSettingsDefaults.h"
#include "settings/SharedConfig.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPushButton>
#include <QRegularExpression>
#include <QWindow>
#include <gtest/gtest.h>

namespace {

using Kind = OverlayState::Kind;

const QString sentence = QStringLiteral("Quillora turns speech into text.");

QString kindName(Kind kind) {
    switch (kind) {
    case Kind::message:
        return QStringLiteral("message");
    case Kind::modeChanged:
        return QStringLiteral("modeChanged");
    case Kind::preparing:
        return QStringLiteral("preparing");
    case Kind::listening:
        return QStringLiteral("listening");
    case Kind::promptListening:
        return QStringLiteral("promptListening");
    case Kind::processing:
        return QStringLiteral("processing");
    }
    return {};
}

// The text the server put between its delimiters of `kind` ("screen" or "dictation") for the model.
QString delimited(const HttpStandIn::Request &request, const QString &kind) {
    const QJsonArray messages = QJsonDocument::fromJson(request.body).object().value(u"messages").toArray();
    const QString user = messages.last().toObject().value(u"content").toString();
    const QRegularExpression form(QStringLiteral("<%1-([0-9a-f]+)>\\n([\\s\\S]*)\\n</%1-\\1>").arg(kind));
    return form.match(user).captured(2);
}

bool clickAt(const QPoint &global) {
    return desktop::xdotool({QStringLiteral("mousemove"), QString::number(global.x()),
                             QString::number(global.y()), QStringLiteral("click"), QStringLiteral("1")});
}

class DictationRoadTest : public ::testing::Test {
protected:
    void SetUp() override {
        const QString missing = rig.start();
        ASSERT_TRUE(missing.isEmpty()) << missing.toStdString();
        ASSERT_TRUE(rig.signIn(QStringLiteral("road")));
        // What the overlay shows while it is on screen, and when it goes.
        OverlayModel &model = rig.app().overlay().model();
        ASSERT_TRUE(panel() && panel()->windowHandle());
        const auto note = [this, &model](bool visible) {
            const QString kind = visible ? kindName(model.state().kind) : QStringLiteral("hidden");
            if (shown.isEmpty() || shown.last() != kind)
                shown.append(kind);
        };
        QObject::connect(&model, &OverlayModel::stateChanged, &watching,
                         [this, note] { note(panel()->isVisible()); });
        QObject::connect(panel()->windowHandle(), &QWindow::visibleChanged, &watching, note);
        ASSERT_TRUE(desktop::ownClipboard(QStringLiteral("UTF8_STRING"), "kept on the clipboard"));
    }

    bool focus(GtkTextWindow &window) {
        if (!waitUntil([&] { return window.isShown(); }, 20))
            return false;
        Workspace &workspace = rig.app().workspace();
        return waitUntil([&] {
            const auto front = workspace.frontmostApplication();
            if (front && front->processId == window.application().processId)
                return true;
            workspace.activate(window.application());
            return false;
        });
    }

    DictationController &dictation() { return rig.state().dictation(); }
    OverlayPanelWindow *panel() { return rig.app().overlayPanel(); }

    // Holds the key and speaks (unless `aloud` is false); the service recognises the sentence while the
    // key is held.
    void holdAndSpeak(bool aloud = true) {
        const qsizetype streams = rig.streams();
        ASSERT_TRUE(desktop::xdotool({QStringLiteral("keydown"), CompositionRig::holdKey}));
        ASSERT_TRUE(waitUntil([&] { return rig.streams() == streams + 1 && dictation().isRecording(); }, 20));
        if (aloud) {
            ASSERT_TRUE(rig.speak());
        }
        rig.recognise(sentence);
        ASSERT_TRUE(waitUntil([&] { return dictation().liveText() == sentence; }, 10));
    }

    void release() { ASSERT_TRUE(desktop::xdotool({QStringLiteral("keyup"), CompositionRig::holdKey})); }

    // Clicks into the overlay's transcript and waits until the user edits it.
    void beginEditing() {
        TranscriptEditor &editor = panel()->card().editor();
        ASSERT_TRUE(clickAt(editor.mapToGlobal(editor.rect().center())));
        ASSERT_TRUE(waitUntil([&] { return rig.app().overlay().model().isEditing() && editor.hasFocus(); }));
    }

    // The clipboard holds what it held before the paste, once the inserter has put it back.
    static bool clipboardRestored() {
        return waitUntil(
            [] { return desktop::clipboard(QStringLiteral("UTF8_STRING")) == "kept on the clipboard"; }, 10);
    }

    CompositionRig rig;
    QStringList shown;
    // Ends the watching before the application goes.
    QObject watching;
};

TEST_F(DictationRoadTest, SpeechToTextLandsInTheFocusedField) {
    rig.state().setQuilloraEnabled(false);
    GtkTextWindow target(QStringLiteral("Raw road"));
    ASSERT_TRUE(focus(target));

    ASSERT_NO_FATAL_FAILURE(holdAndSpeak());
    ASSERT_TRUE(panel());
    EXPECT_TRUE(panel()->isVisible());
    release();
    ASSERT_TRUE(rig.finish(sentence));

    ASSERT_TRUE(waitUntil([&] { return target.text() == sentence; }, 10)) << target.text().toStdString();
    EXPECT_TRUE(clipboardRestored());
    EXPECT_GT(rig.audioFrames(), 10) << "the microphone's audio reached the service";
    EXPECT_EQ(shown, (QStringList{QStringLiteral("preparing"), QStringLiteral("listening"),
                                  QStringLiteral("processing"), QStringLiteral("hidden")}));
    // The server counted the five words, and its counters came back.
    EXPECT_TRUE(waitUntil([&] { return rig.state().statsVersion() >= 2; }, 10));
    EXPECT_EQ(rig.app().config().totalWords(), 5);
}

TEST_F(DictationRoadTest, ScreenAwareRewritesWithTheWindowsText) {
    rig.state().setQuilloraEnabled(true);
    GtkTextWindow target(QStringLiteral("Letter to Sam"), QStringLiteral("Dear Sam, "));
    ASSERT_TRUE(focus(target));
    rig.model.enqueue(
        {200, SpeechStandIns::modelReply(QStringLiteral("**Quillora** turns speech into *text*."))});

    ASSERT_NO_FATAL_FAILURE(holdAndSpeak());
    release();
    ASSERT_TRUE(rig.finish(sentence));

    ASSERT_TRUE(waitUntil(
        [&] { return target.text() == QStringLiteral("Dear Sam, Quillora turns speech into text."); }, 15))
        << target.text().toStdString();
    ASSERT_EQ(rig.model.requests().size(), 1);
    EXPECT_EQ(delimited(rig.model.requests()[0], QStringLiteral("dictation")), sentence);
    const QString screen = delimited(rig.model.requests()[0], QStringLiteral("screen"));
    EXPECT_TRUE(screen.contains(QStringLiteral("Dear Sam,"))) << screen.toStdString();
    EXPECT_TRUE(clipboardRestored());
}

TEST_F(DictationRoadTest, RewritingFailureInsertsTheRawTranscript) {
    rig.state().setQuilloraEnabled(true);
    GtkTextWindow target(QStringLiteral("Fallback"));
    ASSERT_TRUE(focus(target));
    rig.model.enqueue({500, R"({"error":{"message":"overloaded"}})"});

    ASSERT_NO_FATAL_FAILURE(holdAndSpeak());
    release();
    ASSERT_TRUE(rig.finish(sentence));

    ASSERT_TRUE(waitUntil([&] { return target.text() == sentence; }, 15)) << target.text().toStdString();
    OverlayModel &model = rig.app().overlay().model();
    EXPECT_TRUE(waitUntil([&] { return model.state().kind == Kind::message; }));
    EXPECT_EQ(model.state().message, u"Rewriting failed. Please try again.");
    EXPECT_TRUE(clipboardRestored());
    // The fallback still counts as delivered words.
    EXPECT_TRUE(waitUntil([&] { return rig.state().statsVersion() >= 2; }, 10));
}

TEST_F(DictationRoadTest, CorrectionInTheOverlayIsWhatLands) {
    rig.state().setQuilloraEnabled(false);
    GtkTextWindow target(QStringLiteral("Corrected"));
    ASSERT_TRUE(focus(target));

    ASSERT_NO_FATAL_FAILURE(holdAndSpeak());
    // Click at the end of the transcript while still holding the key, and type over its last word: the
    // held Right Control must not turn the keys into shortcuts.
    ASSERT_NO_FATAL_FAILURE(beginEditing());
    ASSERT_TRUE(desktop::xdotool({QStringLiteral("key"), QStringLiteral("End"), QStringLiteral("BackSpace"),
                                  QStringLiteral("BackSpace"), QStringLiteral("BackSpace"),
                                  QStringLiteral("BackSpace"), QStringLiteral("BackSpace")}));
    ASSERT_TRUE(desktop::xdotool({QStringLiteral("type"), QStringLiteral("words.")}));
    const QString corrected = QStringLiteral("Quillora turns speech into words.");
    ASSERT_TRUE(waitUntil([&] { return dictation().liveText() == corrected; }))
        << dictation().liveText().toStdString();
    release();
    ASSERT_TRUE(rig.finish(sentence));
    // Held while the user edits: nothing lands before "Done".
    ASSERT_TRUE(waitUntil([&] { return !dictation().awaitingTranscription(); }));
    EXPECT_TRUE(target.text().isEmpty());

    QPushButton *done = nullptr;
    for (QPushButton *button : panel()->findChildren<QPushButton *>())
        if (button->text() == u"Done")
            done = button;
    ASSERT_TRUE(done && done->isVisible());
    ASSERT_TRUE(clickAt(done->mapToGlobal(done->rect().center())));

    ASSERT_TRUE(waitUntil([&] { return target.text() == corrected; }, 10)) << target.text().toStdString();
    EXPECT_TRUE(clipboardRestored());
}

// The mode switch held down while the paste is due: our grab would take the paste's keys. Held past the
// paste's wait, nothing is posted, the overlay says so and the text stays the latest dictation to copy.
TEST_F(DictationRoadTest, APasteThatMeetsTheHeldModeSwitchIsToldAndKept) {
    rig.state().setQuilloraEnabled(false);
    GtkTextWindow target(QStringLiteral("Mode switch held"));
    ASSERT_TRUE(focus(target));
    ASSERT_TRUE(waitUntil([&] { return rig.state().modeSwitchHotkeys().isEnabled(); }, 10));

    ASSERT_NO_FATAL_FAILURE(holdAndSpeak());
    release();
    // Ctrl+Alt+X: its press switches the mode, and the grab holds the keyboard until it is let go.
    ASSERT_TRUE(desktop::xdotool({QStringLiteral("keydown"), QStringLiteral("ctrl+alt+x")}));
    ASSERT_TRUE(waitUntil([&] { return rig.state().quilloraEnabled(); }));
    ASSERT_TRUE(rig.finish(sentence));
    OverlayModel &model = rig.app().overlay().model();
    EXPECT_TRUE(waitUntil(
        [&] {
            return model.state().kind == Kind::message &&
                   model.state().message == DictationController::pasteNotPostedMessage;
        },
        10));
    ASSERT_TRUE(desktop::xdotool({QStringLiteral("keyup"), QStringLiteral("ctrl+alt+x")}));

    EXPECT_TRUE(clipboardRestored());
    EXPECT_EQ(target.text(), QString());
    const std::optional<FormattedText> latest = dictation().lastOutput();
    ASSERT_TRUE(latest);
    EXPECT_TRUE(rig.app().textInserter().copyToClipboard(latest->plainText, latest->html));
    EXPECT_TRUE(
        waitUntil([] { return desktop::clipboard(QStringLiteral("UTF8_STRING")) == sentence.toUtf8(); }));
}

// Quick taps, back to back and 5 ms apart: whether the queued start had run when the release came (it has
// when the two reach the application in different turns of its event loop), nothing is inserted and the
// next press dictates as usual.
TEST_F(DictationRoadTest, TapTooShortToSpeakInsertsNothing) {
    rig.state().setQuilloraEnabled(false);
    GtkTextWindow target(QStringLiteral("Tapped"));
    ASSERT_TRUE(focus(target));

    const QList<QStringList> taps{{QStringLiteral("keydown"), CompositionRig::holdKey,
                                   QStringLiteral("keyup"), CompositionRig::holdKey},
                                  {QStringLiteral("keydown"), CompositionRig::holdKey,
                                   QStringLiteral("sleep"), QStringLiteral("0.005"), QStringLiteral("keyup"),
                                   CompositionRig::holdKey}};
    for (const QStringList &tap : taps) {
        ASSERT_TRUE(desktop::xdotool(tap));
        ASSERT_TRUE(waitUntil([&] { return !dictation().isBusy() && !panel()->isVisible(); }, 10))
            << desktop::readFile(rig.app().diagnostics().filePath()).toStdString();
    }
    rig.skipEndedStreams();

    ASSERT_NO_FATAL_FAILURE(holdAndSpeak());
    release();
    ASSERT_TRUE(rig.finish(sentence));
    ASSERT_TRUE(waitUntil([&] { return target.text() == sentence; }, 10)) << target.text().toStdString();
}

// Quit in every state of a session: what is still in flight ends without landing anywhere or counting
// its words, and the user's clipboard is what it was, also when a delivery had already written it.
TEST_F(DictationRoadTest, QuitKeepsTheUsersClipboardInEveryState) {
    struct Case {
        const char *name;
        bool screenAware;
        std::function<void(GtkTextWindow &target)> reach;
        // What the field holds after quit; not looked at where the paste may or may not have been posted.
        std::optional<QString> landed;
    };
    const auto releaseAndFinish = [this] {
        ASSERT_NO_FATAL_FAILURE(release());
        ASSERT_TRUE(rig.finish(sentence));
    };
    const QList<Case> cases{
        {"nothing in flight", false, [](GtkTextWindow &) {}, QString()},
        {"listening", false, [this](GtkTextWindow &) { holdAndSpeak(false); }, QString()},
        {"waiting for the final text", false,
         [this](GtkTextWindow &) {
             ASSERT_NO_FATAL_FAILURE(holdAndSpeak(false));
             ASSERT_NO_FATAL_FAILURE(release());
             ASSERT_TRUE(waitUntil([&] { return rig.hasEndedStream() && dictation().isProcessing(); }, 10));
         },
         QString()},
        {"held for an edit", false,
         [&](GtkTextWindow &) {
             ASSERT_NO_FATAL_FAILURE(holdAndSpeak(false));
             ASSERT_NO_FATAL_FAILURE(beginEditing());
             ASSERT_NO_FATAL_FAILURE(releaseAndFinish());
             ASSERT_TRUE(waitUntil([&] { return !dictation().awaitingTranscription(); }));
         },
         QString()},
        {"rewriting", true,
         [&](GtkTextWindow &) {
             rig.model.enqueue({200, SpeechStandIns::modelReply(sentence), true});
             ASSERT_NO_FATAL_FAILURE(holdAndSpeak(false));
             ASSERT_NO_FATAL_FAILURE(releaseAndFinish());
             ASSERT_TRUE(waitUntil([&] { return !rig.model.requests().isEmpty(); }, 10));
         },
         QString()},
        {"paste on its way", false,
         [&](GtkTextWindow &) {
             ASSERT_NO_FATAL_FAILURE(holdAndSpeak(false));
             ASSERT_NO_FATAL_FAILURE(releaseAndFinish());
             ASSERT_TRUE(waitUntil([] { return QGuiApplication::clipboard()->text() == sentence; }, 10));
         },
         std::nullopt},
        {"clipboard's restore to come", false,
         [&](GtkTextWindow &target) {
             ASSERT_NO_FATAL_FAILURE(holdAndSpeak(false));
             ASSERT_NO_FATAL_FAILURE(releaseAndFinish());
             ASSERT_TRUE(waitUntil([&] { return target.text() == sentence; }, 10));
         },
         sentence},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        rig.state().setQuilloraEnabled(c.screenAware);
        GtkTextWindow target(QString::fromLatin1(c.name));
        ASSERT_TRUE(focus(target));
        ASSERT_TRUE(desktop::ownClipboard(QStringLiteral("UTF8_STRING"), "kept on the clipboard"));
        ASSERT_NO_FATAL_FAILURE(c.reach(target));
        const qint64 words = rig.app().config().totalWords();

        rig.stop();
        ASSERT_TRUE(desktop::xdotool({QStringLiteral("keyup"), CompositionRig::holdKey}));
        rig.model.releaseHeld();
        EXPECT_EQ(desktop::clipboard(QStringLiteral("UTF8_STRING")), "kept on the clipboard");
        VirtualClock clock;
        EXPECT_EQ(SharedConfig(*QSettingsDefaults::suite(SharedConfig::suiteName), clock).totalWords(),
                  words);
        if (c.landed) {
            EXPECT_EQ(target.text(), *c.landed);
        }
        ASSERT_TRUE(rig.relaunch());
        rig.skipEndedStreams();
    }
}

} // namespace

// SPDX-License-Identifier: MIT
// The whole dictation road on the application's own composition: a held hold-to-talk key under the test
// session's X server, speech from the virtual microphone streamed to a stand-in of the speech service with a
// credential minted by the real product server, the text pasted into a real GTK 3 text field, the usage
// counted by the server; in the screen-aware mode the field's window read through AT-SPI and rewritten by
// the server with a stand-in language model.
#include "AppComposition.h"
#include "AppState.h"
#include "CompositionRig.h"
#include "DesktopTools.h"
#include "DiagnosticsLog.h"
#include "DictationController.h"
#include "GtkTextWindow.h"
#include "OverlayCardView.h"
#include "OverlayController.h"
#include "OverlayModel.h"
#include "OverlayPanelWindow.h"
#include "SharedConfig.h"
#include "TranscriptEditor.h"
#include "Wait.h"
#include "Workspace.h"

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

    // Holds the key and speaks; the service recognises the sentence while the key is held.
    void holdAndSpeak() {
        const qsizetype streams = rig.streams();
        ASSERT_TRUE(desktop::xdotool({QStringLiteral("keydown"), CompositionRig::holdKey}));
        ASSERT_TRUE(waitUntil([&] { return rig.streams() == streams + 1 && dictation().isRecording(); }, 20));
        ASSERT_TRUE(rig.speak());
        rig.recognise(sentence);
        ASSERT_TRUE(waitUntil([&] { return dictation().liveText() == sentence; }, 10));
    }

    void release() { ASSERT_TRUE(desktop::xdotool({QStringLiteral("keyup"), CompositionRig::holdKey})); }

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
    TranscriptEditor &editor = panel()->card().editor();
    ASSERT_TRUE(clickAt(editor.mapToGlobal(editor.rect().center())));
    ASSERT_TRUE(waitUntil([&] { return rig.app().overlay().model().isEditing() && editor.hasFocus(); }));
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

} // namespace

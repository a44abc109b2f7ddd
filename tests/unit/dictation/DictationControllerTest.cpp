// SPDX-License-Identifier: MIT
#include "dictation/DictationController.h"
#include "DictationRig.h"
#include "rewriting/RefinementError.h"

#include <QFile>
#include <gtest/gtest.h>
#include <stdexcept>

namespace {

using Mode = SharedConfig::DictationMode;
using Kind = OverlayState::Kind;

QStringList names(std::initializer_list<const char *> list) {
    QStringList result;
    for (const char *name : list)
        result << QString::fromLatin1(name);
    return result;
}

const QStringList snapshotEvents = names({"environment", "system_focus_observed", "focus_observed"});

class DictationControllerTest : public ::testing::Test, protected DictationRig {
protected:
    QString state() const {
        const bool r = controller.isRecording(), a = controller.awaitingTranscription(),
                   p = controller.isProcessing();
        if (!r && !a && !p)
            return QStringLiteral("Idle");
        if (r && a && !p)
            return QStringLiteral("Recording");
        if (!r && a && p)
            return QStringLiteral("Stopping");
        if (!r && !a && p)
            return QStringLiteral("Processing");
        if (!r && a && !p)
            return QStringLiteral("Draining");
        return QStringLiteral("Invalid");
    }
    bool overlayVisible() const { return panel && panel->visible; }
    QStringList insertedTexts() const {
        QStringList texts;
        for (const auto &insertion : inserter.insertions)
            texts << insertion.plainText;
        return texts;
    }
    // This controller's own events, without the environment snapshots.
    QStringList loggedEvents() {
        diagnostics.log.waitUntilIdle();
        QFile file(diagnostics.log.filePath());
        QStringList events;
        if (!file.open(QIODevice::ReadOnly))
            return events;
        for (const QByteArray &line : file.readAll().split('\n')) {
            const qsizetype at = line.indexOf("\"event\":\"");
            const QString event =
                at < 0 ? QString() : QString::fromUtf8(line.mid(at + 9, line.indexOf('"', at + 9) - at - 9));
            if (!event.isEmpty() && !snapshotEvents.contains(event))
                events << event;
        }
        return events;
    }
};

TEST_F(DictationControllerTest, SpeechToTextRoadInsertsTranscriptAndReportsUsage) {
    controller.beginSession(Mode::raw);
    EXPECT_EQ(state(), QStringLiteral("Recording"));
    EXPECT_EQ(model.state().kind, Kind::preparing);
    EXPECT_EQ(transcriber.starts, 0) << "the microphone starts on a later turn of the main queue";
    clock.runPending();
    EXPECT_EQ(transcriber.starts, 1);
    EXPECT_TRUE(screen.captures.isEmpty());
    transcriber.reportStart();
    EXPECT_EQ(model.state().kind, Kind::listening);

    recognize(QStringLiteral("  hello there  "));
    transcriber.handlers.onAudioLevel(1.7f);
    EXPECT_EQ(model.audio().level(), 1.0);
    transcriber.handlers.onAudioLevel(-0.2f);
    EXPECT_EQ(model.audio().level(), 0.0);
    EXPECT_EQ(model.text(), QStringLiteral("  hello there  "));
    transcriber.audioBytes = 64000;
    clock.advance(1.0);
    controller.endSession();
    EXPECT_EQ(state(), QStringLiteral("Stopping"));
    EXPECT_EQ(transcriber.stops, 1);
    EXPECT_EQ(model.state().kind, Kind::processing);
    clock.advance(0.25);
    transcriber.reportStop();
    ASSERT_EQ(inserter.insertions.size(), 1);
    EXPECT_EQ(config.totalWords(), 2) << "the statistics count before the delivery";
    EXPECT_TRUE(usage.records.isEmpty())
        << "the usage record is a task of its own that starts after the delivery";
    clock.runPending();

    EXPECT_EQ(state(), QStringLiteral("Idle"));
    EXPECT_EQ(inserter.insertions[0].plainText, QStringLiteral("hello there"));
    EXPECT_EQ(inserter.insertions[0].target, editor);
    EXPECT_EQ(inserter.insertions[0].session, controller.sessionID());
    EXPECT_EQ(controller.lastTranscript(), QStringLiteral("hello there"));
    EXPECT_EQ(controller.lastOutput()->plainText, QStringLiteral("hello there"));
    EXPECT_FALSE(overlayVisible());
    ASSERT_EQ(usageRecords().size(), 1);
    const auto &record = usageRecords()[0];
    EXPECT_EQ(record.words, 2);
    EXPECT_EQ(record.mode, QStringLiteral("raw"));
    EXPECT_EQ(record.audioMs, 2000);
    EXPECT_EQ(record.processingMs, 250);
    EXPECT_EQ(record.outcome, QStringLiteral("completed"));
    EXPECT_EQ(record.ownerToken, QStringLiteral("token-1"));
    EXPECT_EQ(config.totalWords(), 2);
    EXPECT_EQ(loggedEvents(), names({"overlay_presented", "session_started", "microphone_start_requested",
                                     "microphone_ready", "transcription_finalized"}));
}

TEST_F(DictationControllerTest, ReleaseBeforeTheQueuedStartStartsNothing) {
    controller.beginSession(Mode::composer);
    controller.endSession();
    clock.runPending();
    EXPECT_EQ(state(), QStringLiteral("Idle"));
    EXPECT_EQ(transcriber.starts, 0);
    EXPECT_TRUE(screen.captures.isEmpty());
    EXPECT_TRUE(usageRecords().isEmpty());
    EXPECT_FALSE(overlayVisible());
    EXPECT_EQ(loggedEvents(), names({"overlay_presented", "startup_cancelled_before_microphone"}));
}

// The overlay's window handles queued events while it waits to be shown: a quick release among them.
TEST_F(DictationControllerTest, ReleaseWhileTheOverlayAppearsStartsNothing) {
    overlay.prepareOverlay();
    ASSERT_TRUE(panel);
    panel->whileFlushing = [this] { controller.endSession(); };
    controller.beginSession(Mode::raw);
    panel->whileFlushing = nullptr;
    clock.runPending();
    EXPECT_EQ(state(), QStringLiteral("Idle"));
    EXPECT_EQ(transcriber.starts, 0);
    EXPECT_TRUE(inserter.insertions.isEmpty());

    // The next press is not refused as busy.
    listen(Mode::raw);
    EXPECT_EQ(transcriber.starts, 1);
}

TEST_F(DictationControllerTest, RefusedStartPutsThePreviousTranscriptBack) {
    struct Case {
        const char *name;
        bool signedIn;
        bool keychainLocked;
        MicrophoneAuthorization::Status microphone;
        QString message;
    };
    const QList<Case> cases{
        {"signed out", false, false, MicrophoneAuthorization::Status::Authorized,
         DictationController::notSignedInMessage},
        {"keyring locked", false, true, MicrophoneAuthorization::Status::Authorized,
         QStringLiteral("Your keyring is locked. Unlock it to start dictating.")},
        {"no microphone", true, false, MicrophoneAuthorization::Status::Denied,
         QStringLiteral("Allow microphone access in Quillora settings.")},
    };
    listen(Mode::raw);
    recognize(QStringLiteral("earlier words"));
    release();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        controller.sessionAllowed = [&c] { return c.signedIn; };
        controller.keychainLocked = [&c] { return c.keychainLocked; };
        microphone.currentStatus = c.microphone;
        controller.beginSession(Mode::raw);
        EXPECT_TRUE(controller.liveText().isEmpty());
        clock.runPending();
        EXPECT_EQ(state(), QStringLiteral("Idle"));
        EXPECT_EQ(transcriber.starts, 1);
        EXPECT_EQ(model.state(), OverlayState::messageState(c.message));
        EXPECT_EQ(controller.lastTranscript(), QStringLiteral("earlier words"));
        EXPECT_EQ(controller.liveText(), QStringLiteral("earlier words"));
        EXPECT_EQ(usageRecords().size(), 1);
    }
}

TEST_F(DictationControllerTest, BusySessionIgnoresPressAndRelease) {
    listen(Mode::composer);
    recognize(QStringLiteral("first"));
    controller.endSession();
    const QUuid session = controller.sessionID();
    controller.beginSession(Mode::raw); // Stopping
    controller.endSession();
    EXPECT_EQ(controller.sessionID(), session);
    EXPECT_EQ(state(), QStringLiteral("Stopping"));
    controller.showModeChangeIfIdle(true);
    EXPECT_EQ(model.state().kind, Kind::processing);

    transcriber.reportStop();
    EXPECT_EQ(state(), QStringLiteral("Processing")); // rewriting
    controller.beginSession(Mode::raw);
    EXPECT_EQ(controller.sessionID(), session);
    EXPECT_EQ(transcriber.starts, 1);
}

TEST_F(DictationControllerTest, StartReportAfterReleaseKeepsTheOverlayProcessing) {
    controller.beginSession(Mode::raw);
    clock.runPending();
    transcriber.recording = true; // streaming, its start report still queued
    controller.endSession();
    transcriber.handlers.onStart();
    EXPECT_EQ(model.state().kind, Kind::processing);
}

TEST_F(DictationControllerTest, ReleaseWhileTheCredentialIsFetchedRecordsACancelledSession) {
    controller.beginSession(Mode::composer);
    clock.runPending();
    ASSERT_TRUE(transcriber.isStarting());
    controller.endSession();
    EXPECT_EQ(transcriber.stops, 1);
    transcriber.reportStop();
    EXPECT_EQ(state(), QStringLiteral("Idle"));
    EXPECT_TRUE(rewriter.requests.isEmpty());
    EXPECT_TRUE(inserter.insertions.isEmpty());
    EXPECT_FALSE(overlayVisible());
    ASSERT_EQ(usageRecords().size(), 1);
    EXPECT_EQ(usageRecords()[0].words, 0);
    EXPECT_EQ(usageRecords()[0].outcome, QStringLiteral("cancelled"));
    EXPECT_EQ(usageRecords()[0].audioMs, std::nullopt);
    EXPECT_EQ(usageRecords()[0].processingMs, std::nullopt);
}

TEST_F(DictationControllerTest, EmptyTranscriptWithAnErrorShowsIt) {
    listen(Mode::raw);
    release(std::make_exception_ptr(std::runtime_error("The connection to the speech service was lost.")));
    EXPECT_EQ(model.state(),
              OverlayState::messageState(QStringLiteral("The connection to the speech service was lost.")));
    ASSERT_EQ(usageRecords().size(), 1);
    EXPECT_EQ(usageRecords()[0].outcome, QStringLiteral("failed"));
    EXPECT_TRUE(inserter.insertions.isEmpty());
}

TEST_F(DictationControllerTest, TranscriptWithAnErrorIsDeliveredAsUsual) {
    listen(Mode::raw);
    recognize(QStringLiteral("kept words"));
    release(std::make_exception_ptr(std::runtime_error("lost")));
    EXPECT_EQ(insertedTexts(), QStringList{QStringLiteral("kept words")});
    EXPECT_EQ(usageRecords()[0].outcome, QStringLiteral("completed"));
}

TEST_F(DictationControllerTest, APasteThatWasNotPostedIsToldAndTheTextStaysTheLatestDictation) {
    listen(Mode::raw);
    recognize(QStringLiteral("kept words"));
    release();
    ASSERT_EQ(inserter.insertions.size(), 1);
    ASSERT_TRUE(inserter.pasteNotPosted);
    inserter.pasteNotPosted(inserter.insertions[0].session);
    EXPECT_EQ(model.state(), OverlayState::messageState(DictationController::pasteNotPostedMessage));
    EXPECT_TRUE(overlayVisible());
    EXPECT_EQ(controller.lastOutput()->plainText, QStringLiteral("kept words"));

    // A late report of an earlier paste leaves the next dictation's overlay alone.
    clock.advance(5.0);
    listen(Mode::raw);
    inserter.pasteNotPosted(inserter.insertions[0].session);
    EXPECT_EQ(model.state().kind, Kind::listening);
}

TEST_F(DictationControllerTest, ScreenAwareRoadRewritesWithTheScreenText) {
    listen(Mode::composer);
    EXPECT_EQ(model.state().kind, Kind::promptListening);
    ASSERT_EQ(screen.captures.size(), 1);
    EXPECT_EQ(screen.captures[0].processId, 77);
    EXPECT_FALSE(screen.captures[0].compact);
    recognize(QStringLiteral("reply yes"));
    release();
    EXPECT_EQ(state(), QStringLiteral("Processing"));
    EXPECT_EQ(model.state().kind, Kind::processing);
    EXPECT_TRUE(rewriter.requests.isEmpty()) << "the rewriting waits for the screen text";

    screen.captures[0].completion(QStringLiteral("Mail: lunch on Friday?"));
    ASSERT_EQ(rewriter.requests.size(), 1);
    EXPECT_EQ(rewriter.requests[0]->prompt, QStringLiteral("reply yes"));
    EXPECT_EQ(rewriter.requests[0]->screenText, QStringLiteral("Mail: lunch on Friday?"));
    EXPECT_EQ(rewriter.requests[0]->mode, Mode::composer);
    rewriter.requests[0]->answer(QStringLiteral("**Yes**, Friday works — see you"));

    EXPECT_EQ(state(), QStringLiteral("Idle"));
    ASSERT_EQ(inserter.insertions.size(), 1);
    EXPECT_EQ(inserter.insertions[0].plainText, QStringLiteral("Yes, Friday works, see you"));
    EXPECT_TRUE(inserter.insertions[0].html.contains(QStringLiteral("<strong>Yes</strong>")));
    EXPECT_EQ(usageRecords()[0].words, 6) << "the reply's words are counted";
    EXPECT_EQ(usageRecords()[0].outcome, QStringLiteral("completed"));
    EXPECT_FALSE(overlayVisible());
    EXPECT_EQ(loggedEvents().last(), QStringLiteral("refinement_finished"));
}

TEST_F(DictationControllerTest, FailedRewritingDeliversTheRawTranscript) {
    workspace.frontmost.reset();
    listen(Mode::composer);
    EXPECT_TRUE(screen.captures.isEmpty());
    recognize(QStringLiteral("raw words here"));
    release();
    ASSERT_EQ(rewriter.requests.size(), 1);
    EXPECT_TRUE(rewriter.requests[0]->screenText.isEmpty());
    rewriter.requests[0]->fail(std::make_exception_ptr(RefinementError::signedOut()));

    EXPECT_EQ(state(), QStringLiteral("Idle"));
    EXPECT_EQ(insertedTexts(), QStringList{QStringLiteral("raw words here")});
    EXPECT_EQ(model.state(), OverlayState::messageState(RefinementError::signedOut().description()));
    ASSERT_EQ(usageRecords().size(), 1);
    EXPECT_EQ(usageRecords()[0].words, 3);
    EXPECT_EQ(usageRecords()[0].outcome, QStringLiteral("fallback"));
    EXPECT_TRUE(loggedEvents().contains(QStringLiteral("refinement_failed_using_raw")));
}

// The conversion drops raw HTML: a reply made of it alone leaves no text to paste.
TEST(DictationControllerRewriteReplies, AReplyThatRendersToNoTextFallsBackToTheTranscript) {
    const QString empty = RefinementError::empty().description();
    const struct {
        QString reply;
        QString pasted;
        QString outcome;
        std::optional<QString> message;
    } cases[] = {
        {QStringLiteral("<div>hello</div>"), QStringLiteral("raw words here"), QStringLiteral("fallback"),
         empty},
        {QStringLiteral("<p></p>"), QStringLiteral("raw words here"), QStringLiteral("fallback"), empty},
        {QStringLiteral("<div>aside</div>\n\nHello there"), QStringLiteral("Hello there"),
         QStringLiteral("completed"), std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.reply.toStdString());
        DictationRig rig;
        rig.listen(Mode::composer);
        rig.recognize(QStringLiteral("raw words here"));
        rig.release();
        rig.screen.captures[0].completion(QString());
        ASSERT_EQ(rig.rewriter.requests.size(), 1);
        rig.rewriter.requests[0]->answer(c.reply);

        ASSERT_EQ(rig.inserter.insertions.size(), 1);
        EXPECT_EQ(rig.inserter.insertions[0].plainText, c.pasted);
        ASSERT_EQ(rig.usageRecords().size(), 1);
        EXPECT_EQ(rig.usageRecords()[0].outcome, c.outcome);
        if (c.message)
            EXPECT_EQ(rig.model.state(), OverlayState::messageState(*c.message));
        else
            EXPECT_FALSE(rig.panel->visible);
        EXPECT_FALSE(rig.controller.isProcessing());
    }
}

TEST_F(DictationControllerTest, CancelDuringRewritingInsertsRawAndDropsTheLateReply) {
    listen(Mode::composer);
    recognize(QStringLiteral("spoken text"));
    release();
    screen.captures[0].completion(QString());
    ASSERT_EQ(rewriter.requests.size(), 1);
    model.onClose();
    EXPECT_EQ(state(), QStringLiteral("Idle"));
    EXPECT_EQ(insertedTexts(), QStringList{QStringLiteral("spoken text")});

    rewriter.requests[0]->answer(QStringLiteral("Rewritten"));
    EXPECT_EQ(insertedTexts(), QStringList{QStringLiteral("spoken text")});
    EXPECT_EQ(controller.lastOutput()->plainText, QStringLiteral("spoken text"));
    EXPECT_EQ(usageRecords().size(), 1);
    EXPECT_EQ(state(), QStringLiteral("Idle"));
}

TEST_F(DictationControllerTest, CancelInEveryState) {
    struct Case {
        const char *name;
        std::function<void()> reach;
        QString expectedState;
        QStringList inserted;
    };
    const QList<Case> cases{
        {"idle", [] {}, QStringLiteral("Idle"), {}},
        {"queued", [this] { controller.beginSession(Mode::raw); }, QStringLiteral("Idle"), {}},
        {"starting",
         [this] {
             controller.beginSession(Mode::composer);
             clock.runPending();
         },
         QStringLiteral("Draining"),
         {}},
        {"listening",
         [this] {
             listen(Mode::composer);
             recognize(QStringLiteral("so far"));
         },
         QStringLiteral("Draining"),
         {QStringLiteral("so far")}},
        {"stopping",
         [this] {
             listen(Mode::raw);
             recognize(QStringLiteral("almost"));
             controller.endSession();
         },
         QStringLiteral("Draining"),
         {QStringLiteral("almost")}},
        {"held after release",
         [this] {
             listen(Mode::raw);
             recognize(QStringLiteral("edited"));
             model.setEditing(true);
             release();
         },
         QStringLiteral("Idle"),
         {QStringLiteral("edited")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        c.reach();
        inserter.insertions.clear();
        const int stops = transcriber.stops;
        const bool streaming = transcriber.isRecording() || transcriber.isStarting();
        controller.cancelSession();
        EXPECT_EQ(state(), c.expectedState);
        EXPECT_EQ(insertedTexts(), c.inserted);
        EXPECT_EQ(transcriber.stops, stops + (streaming ? 1 : 0));
        EXPECT_FALSE(overlayVisible());

        clock.runPending();
        if (c.expectedState == QStringLiteral("Draining"))
            transcriber.reportStop();
        EXPECT_EQ(state(), QStringLiteral("Idle"));
        EXPECT_EQ(insertedTexts(), c.inserted) << "a late stop report finalises nothing";
        model.setEditing(false);
    }
}

TEST_F(DictationControllerTest, EditingHoldsTheFinalisationUntilDone) {
    listen(Mode::raw);
    recognize(QStringLiteral("meet at noon"));
    model.setEditing(true);
    model.onEdit(QStringLiteral("meet at ten"));
    release();
    EXPECT_EQ(state(), QStringLiteral("Processing")) << "held";
    EXPECT_TRUE(inserter.insertions.isEmpty());
    model.onEdit(QStringLiteral("meet at ten sharp"));

    model.onFinishEditing();
    EXPECT_FALSE(model.isEditing());
    EXPECT_EQ(state(), QStringLiteral("Idle"));
    EXPECT_EQ(insertedTexts(), QStringList{QStringLiteral("meet at ten sharp")});

    transcriber.reportStop();
    model.onFinishEditing();
    EXPECT_EQ(inserter.insertions.size(), 1);
    EXPECT_EQ(usageRecords().size(), 1);
}

TEST_F(DictationControllerTest, HeldErrorIsKeptForDone) {
    listen(Mode::raw);
    model.setEditing(true);
    release(std::make_exception_ptr(std::runtime_error("Microphone failed.")));
    model.onFinishEditing();
    EXPECT_EQ(model.state(), OverlayState::messageState(QStringLiteral("Microphone failed.")));
    EXPECT_EQ(usageRecords()[0].outcome, QStringLiteral("failed"));
}

TEST_F(DictationControllerTest, StopButtonInsertsTextHeldAfterTheTranscriberEndedOnItsOwn) {
    listen(Mode::raw);
    recognize(QStringLiteral("keep this"));
    model.setEditing(true);
    transcriber.reportStop(); // the key is still held
    EXPECT_EQ(state(), QStringLiteral("Idle"));
    EXPECT_TRUE(inserter.insertions.isEmpty());

    model.onClose();
    EXPECT_EQ(insertedTexts(), QStringList{QStringLiteral("keep this")});
    EXPECT_EQ(usageRecords().size(), 1);
    controller.endSession();
    EXPECT_EQ(inserter.insertions.size(), 1);
}

// The card's Done: there only while the card (not the mode notice) is up and the user is editing.
void pressDone(DictationRig &rig) {
    if (rig.panel->visible && rig.model.state().kind != Kind::modeChanged && rig.model.isEditing())
        rig.model.onFinishEditing();
}

void switchModeThenDone(DictationRig &rig) {
    rig.controller.showModeChangeIfIdle(true);
    rig.clock.advance(OverlayController::noticeDuration);
    pressDone(rig);
}

// Whatever held the finalisation for the user (the release, or the transcriber ending while the key is
// still down), an edit made while it is held is what Done and the stop button insert.
TEST(DictationControllerHeldEdits, EditWhileHeldIsWhatLands) {
    const struct {
        const char *name;
        std::function<void(DictationRig &)> hold;
        std::function<void(DictationRig &)> end;
    } cases[] = {
        {"released, then Done", [](DictationRig &r) { r.release(); }, pressDone},
        {"released, then the stop button", [](DictationRig &r) { r.release(); },
         [](DictationRig &r) { r.model.onClose(); }},
        {"transcriber ended on its own, then Done", [](DictationRig &r) { r.transcriber.reportStop(); },
         pressDone},
        {"transcriber ended on its own, then the stop button",
         [](DictationRig &r) { r.transcriber.reportStop(); }, [](DictationRig &r) { r.model.onClose(); }},
        {"released, the mode switch, then Done", [](DictationRig &r) { r.release(); }, switchModeThenDone},
        {"transcriber ended on its own, the mode switch, then Done",
         [](DictationRig &r) { r.transcriber.reportStop(); }, switchModeThenDone},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        DictationRig rig;
        rig.listen(Mode::raw);
        rig.recognize(QStringLiteral("meet at noon"));
        rig.model.setEditing(true);
        c.hold(rig);
        ASSERT_TRUE(rig.inserter.insertions.isEmpty());
        rig.model.onEdit(QStringLiteral("meet at ten"));
        EXPECT_EQ(rig.controller.liveText(), QStringLiteral("meet at ten"));
        c.end(rig);
        ASSERT_EQ(rig.inserter.insertions.size(), 1);
        EXPECT_EQ(rig.inserter.insertions[0].plainText, QStringLiteral("meet at ten"));
    }
}

TEST_F(DictationControllerTest, NewPressDropsTextHeldAfterTheTranscriberEndedOnItsOwn) {
    listen(Mode::raw);
    recognize(QStringLiteral("abandoned"));
    model.setEditing(true);
    transcriber.reportStop();
    controller.endSession();

    controller.beginSession(Mode::raw);
    EXPECT_FALSE(model.isEditing());
    clock.runPending();
    transcriber.reportStart();
    recognize(QStringLiteral("fresh"));
    release();
    EXPECT_EQ(insertedTexts(), QStringList{QStringLiteral("fresh")});
}

TEST_F(DictationControllerTest, ModeNoticeOnlyWhileIdle) {
    controller.showModeChangeIfIdle(false);
    EXPECT_EQ(model.state(), OverlayState::modeChanged(false));
    listen(Mode::raw);
    controller.showModeChangeIfIdle(true);
    EXPECT_EQ(model.state().kind, Kind::listening);
}

TEST_F(DictationControllerTest, StatisticsWaitForOnboardingButEmptySessionsAreReported) {
    controller.usageRecordingAllowed = [] { return false; };
    QList<qint64> completed;
    controller.onSessionComplete = [&completed](qint64 words) { completed << words; };
    listen(Mode::raw);
    recognize(QStringLiteral("not counted"));
    release();
    EXPECT_EQ(inserter.insertions.size(), 1);
    EXPECT_TRUE(usageRecords().isEmpty());
    EXPECT_EQ(config.totalWords(), 0);

    listen(Mode::raw);
    release();
    ASSERT_EQ(usageRecords().size(), 1);
    EXPECT_EQ(usageRecords()[0].outcome, QStringLiteral("cancelled"));

    controller.usageRecordingAllowed = [] { return true; };
    listen(Mode::raw);
    recognize(QStringLiteral("now counted"));
    release();
    EXPECT_EQ(completed, QList<qint64>{2});
    EXPECT_EQ(usageRecords().last().audioMs, 0) << "no audio streamed";
}

class PracticeTest : public DictationControllerTest {
protected:
    PracticeTest() {
        ownWindows.active = true;
        controller.practiceOutput = [this](const QString &text) { practiced << text; };
        controller.practiceContext = [] { return QStringLiteral("Practice field text"); };
    }
    QStringList practiced;
};

TEST_F(PracticeTest, PracticeOutputGoesToThePageNotTheApplication) {
    controller.beginSession(Mode::raw);
    EXPECT_EQ(controller.practiceStatus(), QStringLiteral("Getting your microphone ready..."));
    clock.runPending();
    transcriber.reportStart();
    EXPECT_EQ(controller.practiceStatus(), QStringLiteral("Listening - keep holding the key and speak."));
    recognize(QStringLiteral("pages 3 — 5"));
    controller.endSession();
    EXPECT_EQ(controller.practiceStatus(), QStringLiteral("Writing your words..."));
    transcriber.reportStop();

    EXPECT_EQ(practiced, QStringList{QStringLiteral("pages 3 to 5")});
    EXPECT_EQ(controller.lastOutput()->plainText, QStringLiteral("pages 3 to 5"));
    EXPECT_EQ(controller.practiceStatus(),
              QStringLiteral("You did it! Your voice became text. Try again, or finish setup."));
    EXPECT_TRUE(inserter.insertions.isEmpty());
    EXPECT_TRUE(usageRecords().isEmpty());
    EXPECT_EQ(config.totalWords(), 0);
}

TEST_F(PracticeTest, PracticeFieldStandsInForTheScreenText) {
    listen(Mode::composer);
    EXPECT_TRUE(screen.captures.isEmpty());
    recognize(QStringLiteral("answer"));
    release();
    ASSERT_EQ(rewriter.requests.size(), 1);
    EXPECT_EQ(rewriter.requests[0]->screenText, QStringLiteral("Practice field text"));
    rewriter.requests[0]->answer(QStringLiteral("Answer."));
    EXPECT_EQ(practiced, QStringList{QStringLiteral("Answer.")});
}

TEST_F(PracticeTest, PracticeStatusLines) {
    ownWindows.active = false;
    controller.beginSession(Mode::raw);
    EXPECT_EQ(state(), QStringLiteral("Idle")) << "ignored while another application is active";

    ownWindows.active = true;
    controller.beginSession(Mode::raw);
    controller.endSession();
    EXPECT_EQ(controller.practiceStatus(),
              QStringLiteral("No words heard. Hold the key, speak, then release to try again."));

    listen(Mode::raw);
    release(std::make_exception_ptr(std::runtime_error("Could not reach the speech service.")));
    EXPECT_EQ(controller.practiceStatus(), QStringLiteral("Could not reach the speech service."));

    controller.sessionAllowed = [] { return false; };
    controller.beginSession(Mode::raw);
    clock.runPending();
    EXPECT_EQ(controller.practiceStatus(), DictationController::notSignedInMessage);
    EXPECT_TRUE(usageRecords().isEmpty());
}

TEST_F(PracticeTest, LeavingThePracticePageCancelsWithoutInserting) {
    controller.cancelPracticeSession();
    EXPECT_TRUE(controller.practiceStatus().isEmpty()) << "idle: nothing to cancel";
    listen(Mode::raw);
    recognize(QStringLiteral("half a sentence"));
    controller.cancelPracticeSession();
    EXPECT_EQ(controller.practiceStatus(), QStringLiteral("Ready to try again."));
    EXPECT_TRUE(practiced.isEmpty());
    transcriber.reportStop();
    EXPECT_EQ(state(), QStringLiteral("Idle"));
    EXPECT_TRUE(practiced.isEmpty());
}

TEST(DictationWordCount, SeparatorsAndPunctuation) {
    const QList<std::pair<QString, qint64>> cases{
        {QString(), 0},
        {QStringLiteral("   \n\t "), 0},
        {QStringLiteral("one"), 1},
        {QStringLiteral("  two  words "), 2},
        {QStringLiteral("a\u2028b\u2029c\u0085d\u000Be\u000Cf\r\ng"), 7},
        {QStringLiteral("no\u00A0break\u3000ideographic"), 3},
        {QStringLiteral("well - then"), 3},
        {QStringLiteral("x \u0301y"), 2},
    };
    for (const auto &[text, words] : cases)
        EXPECT_EQ(DictationController::countWords(text), words) << text.toStdString();
}

} // namespace

// SPDX-License-Identifier: MIT
#include "speech/SpeechTranscriber.h"
#include "FakeAudioEngine.h"
#include "FakeDefaultsStore.h"
#include "FakeMicrophoneAuthorization.h"
#include "FakeWebSocketConnection.h"
#include "VirtualClock.h"
#include "platform/SuiteKeys.h"
#include "settings/SharedConfig.h"
#include "speech/ProviderError.h"
#include "speech/SpeechEndpoints.h"
#include "speech/TranscriberError.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrlQuery>
#include <gtest/gtest.h>

using Provider = SharedConfig::TranscriptionProvider;

namespace {

// A complete credential for each provider; its key becomes the bearer token of the connection.
const SpeechCredential sonioxCredential{Provider::soniox, QStringLiteral("soniox-key"), true};
const SpeechCredential deepgramCredential{Provider::deepgram, QStringLiteral("deepgram-key"), true};

// The description of what ended a session, or "normal".
std::string describe(std::exception_ptr error) {
    if (!error)
        return "normal";
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return e.what();
    }
}

// Parameters, not lambda captures: the coroutine outlives the closure that started it.
QCoro::Task<SpeechCredential> delayedCredential(Clock &clock, double seconds,
                                                std::optional<SpeechCredential> credential) {
    // The sleep runs on the rig's virtual clock, so the fetch completes only when a test advances
    // or runs that clock.
    co_await clock.sleep(seconds);
    if (!credential)
        throw ProviderError::server(QStringLiteral("Service busy"));
    co_return *credential;
}

// Timing lines of the transcriber, caught while a test runs.
QStringList timingLines;
void catchTimingLine(QtMsgType, const QMessageLogContext &context, const QString &message) {
    // Only the dictation-timing category is kept; every other message is dropped, not passed on to
    // the previous handler.
    if (context.category && QByteArray(context.category) == "app.quillora.dictation-timing")
        timingLines.append(message);
}

// A transcriber over a fake engine, fake sockets and virtual time, recording its callbacks.
struct Rig {
    // The microphone starts authorized and both endpoints are pointed at test hosts. Callbacks are
    // recorded as "start", "full:<text>", "stable:<text>" and "stop:<description>", so tests
    // compare one ordered list of events.
    Rig() {
        microphone.currentStatus = MicrophoneAuthorization::Status::Authorized;
        suite.setObject(SuiteKeys::sonioxStreamingURL,
                        QStringLiteral("wss://soniox.test/transcribe-websocket"));
        suite.setObject(SuiteKeys::deepgramStreamingURL, QStringLiteral("wss://deepgram.test/v1/listen"));
        transcriber.onTranscription = [this](const QString &text) {
            events.push_back("full:" + text.toStdString());
        };
        transcriber.onStableTranscription = [this](const QString &text) {
            events.push_back("stable:" + text.toStdString());
        };
        transcriber.onAudioLevel = [this](float level) { levels.push_back(level); };
        transcriber.onStart = [this] { events.push_back("start"); };
        transcriber.onStop = [this](std::exception_ptr error) {
            events.push_back("stop:" + describe(error));
            stopError = error;
        };
    }

    void useCached(const SpeechCredential &credential) {
        // The credential is handed back at once, so start() can open the stream without waiting on
        // the clock.
        transcriber.cachedCredentialProvider = [credential] { return std::optional(credential); };
    }

    // Every fetch waits `seconds` of virtual time, then yields the credential (or fails).
    void useDelayed(double seconds, std::optional<SpeechCredential> credential = sonioxCredential) {
        // Clearing the cached provider forces start() through the counted, delayed fetch.
        transcriber.cachedCredentialProvider = nullptr;
        transcriber.credentialProvider = [this, seconds, credential] {
            ++fetches;
            return delayedCredential(clock, seconds, credential);
        };
    }

    // Runs the queued main-thread work: the audio hand-offs, then the main queue.
    void settle() {
        // Delivers events posted to the transcriber first, then the clock's queued work, matching
        // the order the comment above gives.
        QCoreApplication::sendPostedEvents(&transcriber);
        clock.runPending();
    }

    // Precondition: at least one socket has been made.
    FakeWebSocketConnection &socket() { return *sockets.back(); }

    VirtualClock clock;
    FakeDefaultsStore suite;
    SharedConfig config{suite, clock};
    SpeechEndpoints endpoints{suite};
    FakeMicrophoneAuthorization microphone;
    FakeAudioEngine engine;
    std::vector<std::shared_ptr<FakeWebSocketConnection>> sockets;
    // The next socket fails inside `open` with this description.
    std::optional<QString> nextOpenFailure;
    // Declared after every member it takes, since members are built in declaration order. Each
    // socket request makes a new fake socket. It also takes nextOpenFailure with std::exchange, so
    // only that one socket fails and the next one opens.
    SpeechTranscriber transcriber{{clock, microphone, engine, config, endpoints, [this] {
                                       sockets.push_back(std::make_shared<FakeWebSocketConnection>());
                                       sockets.back()->openFailure = std::exchange(nextOpenFailure, {});
                                       return sockets.back();
                                   }}};
    std::vector<std::string> events;
    std::vector<float> levels;
    std::exception_ptr stopError;
    int fetches = 0;
};

// Each test gets a fresh Rig through the fixture, plus the timing-line capture around it.
class SpeechTranscriberTest : public ::testing::Test, protected Rig {
protected:
    void SetUp() override {
        timingLines.clear();
        // The previous handler is kept so TearDown can restore it; otherwise later tests would
        // keep writing into timingLines.
        previousHandler = qInstallMessageHandler(catchTimingLine);
    }
    void TearDown() override { qInstallMessageHandler(previousHandler); }

    // A recording session over a cached credential, with onStart delivered.
    void startRecording(const SpeechCredential &credential = sonioxCredential) {
        useCached(credential);
        transcriber.start();
        settle();
        ASSERT_TRUE(transcriber.isRecording());
        // Clearing the events leaves the test with only what follows the start.
        events.clear();
    }

    QtMessageHandler previousHandler = nullptr;
};

} // namespace

// The traced sizes are as follows. A 320-frame buffer is sent as 640 bytes and a 160-frame one as
// 320 bytes, 960 in total. sent[0] is the configuration message and sent[3] is the empty
// end-of-stream text. A buffer at sample value 16000 reads above 0.9 while silence reads 0. The
// finished message cancels the socket with close code 1001 and ends the session normally.
TEST_F(SpeechTranscriberTest, CachedCredentialStreamsAudioAndEndsWhenTheServiceFinishes) {
    useCached(sonioxCredential);
    transcriber.start();

    // The whole stream start ran inside start(); onStart follows on the next turn of the main queue.
    ASSERT_EQ(sockets.size(), 1u);
    EXPECT_EQ(socket().request.url(), QUrl(QStringLiteral("wss://soniox.test/transcribe-websocket")));
    EXPECT_EQ(socket().request.rawHeader("Authorization"), "Bearer soniox-key");
    ASSERT_EQ(socket().textMessages().size(), 1);
    EXPECT_EQ(QJsonDocument::fromJson(socket().textMessages().first().toUtf8()).object().value(u"api_key"),
              QJsonValue(QStringLiteral("soniox-key")));
    EXPECT_TRUE(engine.hasTap());
    EXPECT_EQ(engine.tapBufferFrames, 2048u);
    EXPECT_TRUE(engine.isRunning());
    EXPECT_TRUE(events.empty());
    settle();
    EXPECT_EQ(events, std::vector<std::string>{"start"});
    EXPECT_EQ(transcriber.usageAudioBytes(), 0);

    ASSERT_TRUE(engine.deliver(FakeAudioEngine::buffer(engine.format, 320, 16000)));
    ASSERT_TRUE(engine.deliver(FakeAudioEngine::buffer(engine.format, 160, 0)));
    transcriber.stop();
    EXPECT_FALSE(engine.isRunning());
    EXPECT_FALSE(engine.hasTap());
    settle();

    // Frames in capture order, the end-of-stream message after the last one.
    ASSERT_EQ(socket().sent.size(), 4);
    EXPECT_EQ(socket().sent[1].toByteArray().size(), 640);
    EXPECT_EQ(socket().sent[2].toByteArray().size(), 320);
    EXPECT_EQ(socket().sent[3], QVariant(QString()));
    EXPECT_EQ(transcriber.usageAudioBytes(), 960);
    ASSERT_EQ(levels.size(), 2u);
    EXPECT_GT(levels[0], 0.9f);
    EXPECT_EQ(levels[1], 0.0f);

    socket().handlers.text(QStringLiteral(
        R"({"tokens":[{"text":"Hel","is_final":true},{"text":"lo","is_final":true},{"text":" wor"}],"finished":true})"));
    EXPECT_EQ(socket().cancelledWith, 1001);
    settle();
    EXPECT_EQ(events, (std::vector<std::string>{"start", "full:Hello wor", "stable:Hello", "stop:normal"}));

    // The fallback close finds the session already ended.
    clock.advance(5);
    EXPECT_EQ(events.back(), "stop:normal");
    EXPECT_EQ(std::count(events.begin(), events.end(), "stop:normal"), 1);
}

// The selected locale "de" reaches the language query item, and nothing is sent on open. Binary
// frames are parsed like text, and an interim result gives an empty stable text. After stop,
// CloseStream is sent, and the socket failing afterwards counts as a normal end.
TEST_F(SpeechTranscriberTest, DeepgramSessionOpensItsQueryAndEndsWhenTheSocketCloses) {
    suite.setObject(QStringLiteral("selectedLocaleIdentifier"), QStringLiteral("de"));
    startRecording(deepgramCredential);
    EXPECT_EQ(socket().request.rawHeader("Authorization"), "Bearer deepgram-key");
    EXPECT_EQ(socket().request.url().path(), u"/v1/listen");
    EXPECT_EQ(QUrlQuery(socket().request.url()).queryItemValue(QStringLiteral("language")), u"de");
    EXPECT_TRUE(socket().textMessages().isEmpty());

    socket().handlers.text(QStringLiteral(R"({"channel":{"alternatives":[{"transcript":"hello"}]}})"));
    socket().handlers.binary(
        QByteArrayLiteral(R"({"is_final":true,"channel":{"alternatives":[{"transcript":"hello there"}]}})"));
    transcriber.stop();
    settle();
    EXPECT_EQ(socket().textMessages().last(), uR"({"type":"CloseStream"})");

    // The service closes after its last result: a normal end while closing.
    socket().handlers.failed(QStringLiteral("closed"));
    settle();
    EXPECT_EQ(events, (std::vector<std::string>{"full:hello", "stable:", "full:hello there",
                                                "stable:hello there", "stop:normal"}));
}

// stop() while idle reports nothing. A second start() while the credential is pending fetches
// nothing new, and start() while recording opens no second socket.
TEST_F(SpeechTranscriberTest, StartAndStopOnlyActInTheirStates) {
    transcriber.stop();
    settle();
    EXPECT_TRUE(events.empty());

    useDelayed(1);
    transcriber.start();
    transcriber.start();
    EXPECT_EQ(fetches, 1);
    EXPECT_TRUE(transcriber.isStarting());

    clock.advance(1);
    ASSERT_TRUE(transcriber.isRecording());
    transcriber.start();
    EXPECT_EQ(fetches, 1);
    EXPECT_EQ(sockets.size(), 1u);
}

// The input is opened during the first second of a two-second fetch. Stopping then ends the
// session at once. When the credential lands at 2 s, no socket is opened and the engine stays
// stopped.
TEST_F(SpeechTranscriberTest, StopWhileTheCredentialIsPendingEndsAtOnceAndTheLateCredentialStartsNothing) {
    useDelayed(2);
    transcriber.start();
    EXPECT_EQ(engine.inputFormatReads, 0);
    clock.advance(1);
    // The input was opened while the credential was on its way.
    EXPECT_EQ(engine.inputFormatReads, 1);
    transcriber.stop();
    settle();
    EXPECT_EQ(events, std::vector<std::string>{"stop:normal"});

    clock.advance(5);
    EXPECT_TRUE(sockets.empty());
    EXPECT_FALSE(engine.isRunning());
    EXPECT_EQ(events, std::vector<std::string>{"stop:normal"});
}

TEST_F(SpeechTranscriberTest, StaleCredentialNeverTouchesTheNewerSession) {
    // The first session's credential arrives after a second session has started, and fails.
    useDelayed(5, std::nullopt);
    transcriber.start();
    transcriber.stop();
    settle();
    useDelayed(1);
    transcriber.start();
    clock.advance(1);
    ASSERT_TRUE(transcriber.isRecording());
    clock.advance(10);
    EXPECT_TRUE(transcriber.isRecording());
    EXPECT_EQ(events, (std::vector<std::string>{"stop:normal", "start"}));
}

TEST_F(SpeechTranscriberTest, StaleSocketNeverTouchesTheNewerSession) {
    startRecording();
    FakeWebSocketConnection &first = socket();
    // The first socket's handlers are copied before stop so they can still be fired once that
    // session is replaced.
    const WebSocketConnection::Handlers oldHandlers = first.handlers;
    transcriber.stop();
    first.handlers.text(QStringLiteral(R"({"finished":true})"));
    settle();
    startRecording();
    ASSERT_EQ(sockets.size(), 2u);

    oldHandlers.text(QStringLiteral(R"({"tokens":[{"text":"old","is_final":true}]})"));
    oldHandlers.text(QStringLiteral(R"({"error_code":500})"));
    oldHandlers.failed(QStringLiteral("reset"));
    settle();
    EXPECT_TRUE(events.empty());
    EXPECT_TRUE(transcriber.isRecording());
    // An empty cancelledWith means the newer socket was never cancelled by the stale events.
    EXPECT_FALSE(socket().cancelledWith);
}

// At 2.9 s after stop nothing has ended. By 3.1 s the session ends normally and the socket is
// cancelled with 1001, which places the fallback between those two times.
TEST_F(SpeechTranscriberTest, FallbackCloseEndsASilentServiceThreeSecondsAfterStop) {
    startRecording();
    transcriber.stop();
    settle();
    clock.advance(2.9);
    EXPECT_TRUE(events.empty());
    EXPECT_FALSE(socket().cancelledWith);
    clock.advance(0.2);
    EXPECT_EQ(events, std::vector<std::string>{"stop:normal"});
    EXPECT_EQ(socket().cancelledWith, 1001);
}

// The same socket failure gives an error sentence while recording but a normal end once stop() has
// been called.
TEST_F(SpeechTranscriberTest, SocketFailureIsAnErrorOnlyBeforeStop) {
    startRecording();
    socket().handlers.failed(QStringLiteral("Connection reset"));
    settle();
    EXPECT_EQ(events, std::vector<std::string>{"stop:Speech connection ended (Connection reset)."});
    ASSERT_TRUE(stopError);
    EXPECT_FALSE(engine.isRunning());
    EXPECT_EQ(socket().cancelledWith, 1001);

    startRecording();
    transcriber.stop();
    socket().handlers.failed(QStringLiteral("Connection reset"));
    settle();
    EXPECT_EQ(events, std::vector<std::string>{"stop:normal"});
}

// Text that is not JSON, a JSON array, and binary data that is not valid UTF-8 are all skipped
// while the session keeps running. An error message from the service ends it with the
// error_message text.
TEST_F(SpeechTranscriberTest, BadProviderInputIsIgnoredOrEndsTheSessionWithItsError) {
    startRecording();
    socket().handlers.text(QStringLiteral("not json {"));
    socket().handlers.text(QStringLiteral("[1,2]"));
    socket().handlers.binary(QByteArray("\xff\xfe{\"tokens\":[]}", 15));
    socket().handlers.binary(QByteArrayLiteral(R"({"tokens":[{"text":"ok","is_final":true}]})"));
    settle();
    EXPECT_EQ(events, (std::vector<std::string>{"full:ok", "stable:ok"}));
    EXPECT_TRUE(transcriber.isRecording());

    socket().handlers.text(QStringLiteral(R"({"error_code":401,"error_message":"Invalid key"})"));
    settle();
    EXPECT_EQ(events.back(), "stop:Invalid key");
    EXPECT_FALSE(engine.isRunning());
}

// Each start ends once, with the microphone stopped; the start after a fault of the moment works.
TEST_F(SpeechTranscriberTest, SessionsThatCannotStartEndWithTheirSentence) {
    // A socket that fails while opening is reported with this sentence whichever provider it
    // serves.
    const std::string socketFailure = "stop:Speech connection ended (Unsupported URL scheme).";
    const auto failNextOpen = [](Rig &t) { t.nextOpenFailure = QStringLiteral("Unsupported URL scheme"); };
    const struct {
        const char *name;
        SpeechCredential credential;
        std::function<void(Rig &)> arrange;
        std::string expected;
        // Set when the fault is used up by one start, so the second start is expected to succeed.
        bool momentary = false;
    } cases[] = {
        {"microphone not authorized", sonioxCredential,
         [](Rig &t) { t.microphone.currentStatus = MicrophoneAuthorization::Status::Denied; },
         "stop:Enable microphone access for Quillora."},
        {"no input", sonioxCredential, [](Rig &t) { t.engine.format.sampleRate = 0; },
         "stop:No microphone input is available. Make sure microphone access is allowed."},
        {"no converter", sonioxCredential, [](Rig &t) { t.engine.converterUnavailable = true; },
         "stop:Couldn't set up audio conversion."},
        {"engine refuses", sonioxCredential, [](Rig &t) { t.engine.startFailure = QStringLiteral("busy"); },
         "stop:Couldn't start audio engine (busy)."},
        {"unusable Soniox endpoint", sonioxCredential,
         [](Rig &t) {
             t.suite.setObject(SuiteKeys::sonioxStreamingURL, QStringLiteral("https://soniox.test/"));
         },
         "stop:Invalid Soniox endpoint."},
        {"credential fails", sonioxCredential, [](Rig &t) { t.useDelayed(1, std::nullopt); },
         "stop:Service busy"},
        {"Soniox socket fails while opening", sonioxCredential, failNextOpen, socketFailure, true},
        {"Deepgram socket fails while opening", deepgramCredential, failNextOpen, socketFailure, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case builds its own Rig instead of the fixture's, so one arrangement cannot leak
        // into the next case.
        Rig rig;
        rig.useCached(c.credential);
        c.arrange(rig);
        rig.transcriber.start();
        // One second of virtual time covers the one-second delayed fetch in the credential case;
        // the other cases have finished by then.
        rig.clock.advance(1);
        EXPECT_EQ(rig.events, std::vector<std::string>{c.expected});
        EXPECT_FALSE(rig.engine.isRunning());
        EXPECT_FALSE(rig.engine.hasTap());
        EXPECT_FALSE(rig.transcriber.isRecording());
        for (const auto &socket : rig.sockets) {
            if (socket->openFailure) {
                EXPECT_TRUE(socket->sent.isEmpty()) << "nothing is sent on a socket that failed";
            }
        }

        rig.events.clear();
        // Faults that persist, such as a denied microphone or a bad endpoint, fail the second
        // start the same way. A socket open failure has been used up, so that start succeeds.
        rig.transcriber.start();
        rig.clock.advance(1);
        EXPECT_EQ(rig.events, std::vector<std::string>{c.momentary ? "start" : c.expected});
    }
}

TEST_F(SpeechTranscriberTest, InputThatDisappearsMidSessionEndsIt) {
    startRecording();
    // The engine reporting lost input ends the session with the no-input sentence and cancels the
    // socket.
    emit engine.captureFailed(QStringLiteral("the audio input is not available"));
    settle();
    EXPECT_EQ(events, std::vector<std::string>{
                          "stop:No microphone input is available. Make sure microphone access is allowed."});
    EXPECT_EQ(socket().cancelledWith, 1001);
}

// Worked numbers: an rms at or below 0.008 reads as 0. An rms of 0.05 reads as (0.05 - 0.008) *
// 8.5, about 0.357. One full-scale sample in four has an rms of 0.5, which would give about 4.18,
// yet it reads as 1.0, so the level is capped at 1.
TEST_F(SpeechTranscriberTest, LevelOfABuffer) {
    const struct {
        const char *name;
        std::vector<qint16> samples;
        float expected;
    } cases[] = {
        {"silence", std::vector<qint16>(64, 0), 0.0f},
        {"every fourth sample at full scale", {32767, 0, 0, 0, 32767, 0, 0, 0}, 1.0f},
        {"rms exactly 0.008", std::vector<qint16>(64, qint16(0.008 * 32767.0)), 0.0f},
        {"rms 0.05", std::vector<qint16>(64, qint16(0.05 * 32767.0 + 0.5)), float((0.05 - 0.008) * 8.5)},
    };
    for (const auto &c : cases)
        EXPECT_NEAR(SpeechTranscriber::audioLevel(c.samples.data(), qint64(c.samples.size())), c.expected,
                    1e-3)
            << c.name;
}

// From 2048 frames at 48000 Hz, the capacity is a third of 2048 rounded down (682) plus 1024,
// which is 1706. This is the same value whether reached through a delivered buffer or the static
// helper.
TEST_F(SpeechTranscriberTest, OutputCapacityFollowsTheBuffersOwnRate) {
    engine.format.sampleRate = 48000;
    startRecording();
    engine.deliver(FakeAudioEngine::buffer(engine.format, 2048, 1000));
    EXPECT_EQ(engine.capacities, QList<quint32>{682 + 1024});
    EXPECT_EQ(SpeechTranscriber::outputCapacity(2048, 48000), 682u + 1024u);
}

TEST_F(SpeechTranscriberTest, PrewarmPreparesOnceAndADeviceChangeUnprewarmsTheNextStart) {
    // The second call must not prepare again: one converter, one preparation, one timing line, and
    // no capture started.
    transcriber.prewarmMicrophone();
    transcriber.prewarmMicrophone();
    clock.runPending();
    EXPECT_EQ(engine.convertersMade, 1);
    EXPECT_EQ(engine.prepareCount, 1);
    EXPECT_FALSE(engine.isRunning());
    ASSERT_EQ(timingLines.size(), 1);
    EXPECT_TRUE(timingLines[0].startsWith(u"Microphone prewarm: ")) << timingLines[0].toStdString();
    EXPECT_TRUE(timingLines[0].endsWith(u"ms; capture=false"));

    startRecording();
    // A start right after prewarm reuses the prepared converter instead of making a second one.
    EXPECT_EQ(engine.convertersMade, 1);
    EXPECT_TRUE(timingLines.last().endsWith(u"prewarmed=true")) << timingLines.last().toStdString();
    transcriber.stop();
    // Three seconds lets the fallback close end the stopped session before the next prewarm.
    clock.advance(3);

    transcriber.prewarmMicrophone();
    clock.runPending();
    // A device configuration change discards the prewarm, so the next start reports
    // prewarmed=false.
    emit engine.configurationChanged();
    startRecording();
    EXPECT_TRUE(timingLines.last().startsWith(u"Microphone ready: credential=0ms audio="));
    EXPECT_TRUE(timingLines.last().endsWith(u"prewarmed=false")) << timingLines.last().toStdString();
}

TEST_F(SpeechTranscriberTest, InputOfAnotherDeviceIsNotPrewarmed) {
    transcriber.prewarmMicrophone();
    clock.runPending();
    // A different input device makes the prewarmed converter unusable, so the start makes a second
    // converter.
    engine.format.device = QByteArrayLiteral("headset");
    startRecording();
    EXPECT_EQ(engine.convertersMade, 2);
    EXPECT_TRUE(timingLines.last().endsWith(u"prewarmed=false"));
}

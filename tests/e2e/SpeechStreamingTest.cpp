// SPDX-License-Identifier: MIT
// One dictation stream per speech service on the real audio stack: speech played into the virtual
// microphone of the test session, captured through Qt Multimedia, converted with libsoxr and streamed
// to a WebSocket stand-in of the service, with the credential minted by the real product server.
#include "CredentialRig.h"
#include "HttpStandIn.h"
#include "TestServerAccounts.h"
#include "VirtualMicrophone.h"
#include "Wait.h"
#include "WebSocketStandIn.h"
#include "platform/SuiteKeys.h"
#include "platform/SystemClock.h"
#include "platform/linux/LinuxMicrophoneAuthorization.h"
#include "platform/linux/QtAudioEngine.h"
#include "speech/ProviderProtocol.h"
#include "speech/QtWebSocketConnection.h"
#include "speech/SpeechCredentialProvider.h"
#include "speech/SpeechEndpoints.h"
#include "speech/SpeechTranscriber.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QTemporaryDir>
#include <cmath>
#include <gtest/gtest.h>

using Provider = SharedConfig::TranscriptionProvider;

namespace {

struct PcmStatistics {
    double rms = 0;
    int peak = 0;
};

// Treats the bytes as native-endian signed 16-bit samples; a trailing odd byte is dropped by the
// division by 2. Example: samples 3 and -4 give sum 25, count 2, rms √12.5 ≈ 3.54 and peak 4.
// Empty input gives rms 0 and peak 0.
PcmStatistics statistics(const QByteArray &pcm) {
    const auto *samples = reinterpret_cast<const qint16 *>(pcm.constData());
    const qsizetype count = pcm.size() / 2;
    double sum = 0;
    PcmStatistics result;
    for (qsizetype i = 0; i < count; ++i) {
        // The running sum of squares is a double, so thousands of samples near 32,767 cannot
        // overflow it.
        sum += double(samples[i]) * samples[i];
        result.peak = std::max(result.peak, std::abs(int(samples[i])));
    }
    // The count guard keeps an empty or one-byte buffer from dividing by zero.
    result.rms = count > 0 ? std::sqrt(sum / double(count)) : 0;
    return result;
}

// suite, store, config, makeProvider and the reply helpers are not declared here, so they come
// from the CredentialRig base, which is built before any member below.
class SpeechStreamingTest : public ::testing::Test, protected CredentialRig {
protected:
    void SetUp() override {
        ASSERT_FALSE(TestServerAccounts::serverURL().isEmpty())
            << "QUILLORA_TEST_SERVER_URL is not set: run the tests through scripts/test";
        ASSERT_TRUE(VirtualMicrophone::isAvailable())
            << "PULSE_SERVER is not set: run the tests through scripts/test";
        ASSERT_TRUE(
            vendor.listen(quint16(qEnvironmentVariable("QUILLORA_TEST_SPEECH_VENDOR_PORT").toUInt())));
        ASSERT_TRUE(service.listen());
        suite.setString(QStringLiteral("quilloraBackendBaseURL"), TestServerAccounts::serverURL().toString());
        suite.setString(SuiteKeys::sonioxStreamingURL,
                        service.url(QStringLiteral("/transcribe-websocket")).toString());
        suite.setString(SuiteKeys::deepgramStreamingURL,
                        service.url(QStringLiteral("/v1/listen")).toString());

        const QString token = TestServerAccounts::signIn(network, QStringLiteral("speech"));
        ASSERT_FALSE(token.isEmpty());
        // The session token is stored before the credential provider is made and before any
        // session starts.
        store.keychainSave(KeychainStore::sessionTokenAccount, token);
        speech =
            VirtualMicrophone::synthesise(QStringLiteral("Quillora turns speech into text."), folder.path());
        ASSERT_FALSE(speech.isEmpty()) << "espeak-ng failed";

        credentials = makeProvider(network);
        // These lambdas capture this. credentials is declared before transcriber, so it is
        // destroyed after transcriber and outlives every call from it.
        transcriber.credentialProvider = [this] { return credentials->credential(); };
        transcriber.cachedCredentialProvider = [this] { return credentials->cachedCredential(); };
        // Full and stable results go into one list with prefixes, so each test checks how the two
        // interleave.
        transcriber.onTranscription = [this](const QString &text) {
            events.append(QStringLiteral("full:") + text);
        };
        transcriber.onStableTranscription = [this](const QString &text) {
            events.append(QStringLiteral("stable:") + text);
        };
        transcriber.onStart = [this] { ++starts; };
        // stopError keeps the error from the latest stop; a clean stop leaves it null.
        transcriber.onStop = [this](std::exception_ptr error) {
            ++stops;
            stopError = error;
        };
    }

    // Starts a session, speaks into the microphone, and lets the service answer while the sentence
    // plays; returns after `stop`.
    void speakOneSentence(const std::function<void()> &answerWhileSpeaking) {
        transcriber.start();
        EXPECT_TRUE(waitUntil([&] { return starts == 1; }, 30));
        const auto player = VirtualMicrophone::startPlaying(speech);
        // The whole sentence has played before the service answers, so every audio frame precedes
        // the replies.
        EXPECT_TRUE(waitUntil([&] { return player->state() == QProcess::NotRunning; }, 30));
        EXPECT_EQ(player->exitCode(), 0) << player->readAllStandardError().toStdString();
        answerWhileSpeaking();
        // Four events means both answers have arrived: each message yields one full and one stable
        // event.
        EXPECT_TRUE(waitUntil([&] { return events.size() >= 4; }, 10));
        transcriber.stop();
    }

    // Every audio frame the service got: even-sized, summing to the usage count, about 32,000 bytes
    // per second of the sentence (the virtual microphone delivers nothing while nothing plays), and
    // speech rather than silence.
    void expectSpeechAudio() {
        // 32,000 bytes a second is 16,000 16-bit samples a second. Example: a 2.0 s sentence
        // expects 64,000 bytes, and anything between 54,400 and 70,400 passes.
        const double spoken = VirtualMicrophone::durationSeconds(speech);
        ASSERT_GT(spoken, 0.5);
        QByteArray pcm;
        for (const QByteArray &frame : service.binaryFrames()) {
            EXPECT_EQ(frame.size() % 2, 0);
            pcm += frame;
        }
        // The usage byte count must match the bytes the service actually received.
        EXPECT_EQ(pcm.size(), transcriber.usageAudioBytes());
        const double expected = 32000.0 * spoken;
        EXPECT_GT(double(pcm.size()), 0.85 * expected) << pcm.size() << " bytes for " << spoken << " s";
        EXPECT_LT(double(pcm.size()), 1.1 * expected) << pcm.size() << " bytes for " << spoken << " s";
        const PcmStatistics level = statistics(pcm);
        EXPECT_GT(level.peak, 4000);
        EXPECT_GT(level.rms, 300.0);
    }

    // The end-of-stream message is the last frame, after every audio frame.
    void expectEndOfStreamLast(const QString &message) {
        // This helper asserts, so callers wrap it in ASSERT_NO_FATAL_FAILURE to stop the test when
        // it fails.
        ASSERT_FALSE(service.frames().isEmpty());
        EXPECT_FALSE(service.frames().last().binary);
        EXPECT_EQ(QString::fromUtf8(service.frames().last().data), message);
    }

    QTemporaryDir folder;
    QString speech;
    HttpStandIn vendor;
    WebSocketStandIn service;
    QNetworkAccessManager network;
    std::unique_ptr<SpeechCredentialProvider> credentials;

    SystemClock systemClock{&network};
    LinuxMicrophoneAuthorization microphone;
    QtAudioEngine engine;
    SpeechEndpoints endpoints{suite};
    // Members are built in declaration order, so every member handed to the transcriber exists
    // before it. The factory builds a new connection on each call.
    SpeechTranscriber transcriber{{systemClock, microphone, engine, config, endpoints,
                                   [this] { return QtWebSocketConnection::create(systemClock); }}};

    QStringList events;
    int starts = 0;
    int stops = 0;
    std::exception_ptr stopError;
};

} // namespace

TEST_F(SpeechStreamingTest, SonioxStream) {
    // The provider and the vendor reply are set before speakOneSentence starts the session that
    // asks for the credential.
    suite.setString(QStringLiteral("transcriptionProvider"), QStringLiteral("soniox"));
    vendor.enqueue({200, sonioxTemporaryKeyReply("soniox-temporary")});

    speakOneSentence([&] {
        service.sendText(QStringLiteral(
            R"({"tokens":[{"text":"Quill","is_final":true},{"text":"ora","is_final":false}]})"));
        service.sendText(QStringLiteral(
            R"({"tokens":[{"text":"ora","is_final":true},{"text":" turns","is_final":false}]})"));
    });
    // The two text frames expected are the configuration and the end-of-stream message, which is
    // empty for this provider.
    ASSERT_TRUE(waitUntil([&] { return service.textFrames().size() >= 2; }, 10));
    ASSERT_NO_FATAL_FAILURE(expectEndOfStreamLast(QString()));
    // Only this message, with the <fin> token and finished set, ends the session and leads to
    // onStop.
    service.sendText(QStringLiteral(
        R"({"tokens":[{"text":" turns speech into text.","is_final":true},{"text":"<fin>","is_final":true}],"finished":true})"));
    ASSERT_TRUE(waitUntil([&] { return stops == 1; }, 10));

    ASSERT_EQ(service.upgrades().size(), 1);
    EXPECT_EQ(service.upgrades()[0].path, u"/transcribe-websocket");
    EXPECT_EQ(service.upgrades()[0].header("Authorization"), "Bearer soniox-temporary");
    // The configuration goes first, before any audio.
    ASSERT_FALSE(service.frames()[0].binary);
    EXPECT_EQ(QJsonDocument::fromJson(service.frames()[0].data).object(),
              ProviderProtocol::sonioxConfiguration(QStringLiteral("soniox-temporary"),
                                                    config.selectedLanguageCodes()));
    EXPECT_EQ(service.textFrames().size(), 2);
    expectSpeechAudio();

    // The first answer gives final "Quill" and pending "ora". The second makes "ora" final and
    // leaves " turns" pending. The last finalises the sentence, and the <fin> token never shows up
    // in the text.
    EXPECT_EQ(events, (QStringList{QStringLiteral("full:Quillora"), QStringLiteral("stable:Quill"),
                                   QStringLiteral("full:Quillora turns"), QStringLiteral("stable:Quillora"),
                                   QStringLiteral("full:Quillora turns speech into text."),
                                   QStringLiteral("stable:Quillora turns speech into text.")}));
    EXPECT_FALSE(stopError);
    EXPECT_EQ(starts, 1);
    // The client goes away once the service has finished.
    EXPECT_TRUE(waitUntil([&] { return !service.closeCodes().isEmpty(); }, 10));
    // 1001 is the WebSocket close code for going away.
    EXPECT_EQ(service.closeCodes(), QList<quint16>{1001});
    // Nothing more arrives once the session has ended.
    waitUntil([] { return false; }, 0.5);
    EXPECT_EQ(stops, 1);
}

TEST_F(SpeechStreamingTest, DeepgramStream) {
    suite.setString(QStringLiteral("transcriptionProvider"), QStringLiteral("deepgram"));
    vendor.enqueue({200, deepgramGrantReply("deepgram-temporary")});

    // This provider gets no configuration frame; its settings travel in the URL query, checked
    // below.
    speakOneSentence([&] {
        service.sendText(
            QStringLiteral(R"({"is_final":false,"channel":{"alternatives":[{"transcript":"Quillora"}]}})"));
        service.sendText(QStringLiteral(
            R"({"is_final":true,"channel":{"alternatives":[{"transcript":"Quillora turns"}]}})"));
    });
    ASSERT_TRUE(waitUntil([&] { return service.textFrames().size() >= 1; }, 10));
    ASSERT_NO_FATAL_FAILURE(expectEndOfStreamLast(QStringLiteral(R"({"type":"CloseStream"})")));
    service.sendText(QStringLiteral(
        R"({"is_final":true,"channel":{"alternatives":[{"transcript":"speech into text."}]}})"));
    // The Metadata message adds no event. The service's close, rather than a finished flag, ends
    // this session.
    service.sendText(QStringLiteral(R"({"type":"Metadata","request_id":"x"})"));
    service.close();
    ASSERT_TRUE(waitUntil([&] { return stops == 1; }, 10));

    ASSERT_EQ(service.upgrades().size(), 1);
    const WebSocketStandIn::Upgrade &upgrade = service.upgrades()[0];
    EXPECT_EQ(upgrade.path, u"/v1/listen");
    EXPECT_EQ(upgrade.header("Authorization"), "Bearer deepgram-temporary");
    // The host "h" does not matter: only the decoded query items are compared.
    const QUrl expected = ProviderProtocol::deepgramURL(QUrl(QStringLiteral("ws://h/v1/listen")),
                                                        config.selectedLocaleIdentifier());
    EXPECT_EQ(upgrade.query.queryItems(QUrl::FullyDecoded),
              QUrlQuery(expected).queryItems(QUrl::FullyDecoded));
    EXPECT_EQ(service.textFrames().size(), 1) << "nothing but audio before the end of the stream";
    expectSpeechAudio();

    // The last final transcript is appended to the stable text with a space, giving the whole
    // sentence.
    EXPECT_EQ(events,
              (QStringList{QStringLiteral("full:Quillora"), QStringLiteral("stable:"),
                           QStringLiteral("full:Quillora turns"), QStringLiteral("stable:Quillora turns"),
                           QStringLiteral("full:Quillora turns speech into text."),
                           QStringLiteral("stable:Quillora turns speech into text.")}));
    EXPECT_FALSE(stopError);
    EXPECT_EQ(starts, 1);
}

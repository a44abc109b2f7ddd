// SPDX-License-Identifier: MIT
// The audio thread's work for one captured buffer (conversion, level, hand-off to the socket's thread),
// and the time from `start` to the first audio frame at a WebSocket stand-in of the speech service,
// capturing from the virtual microphone of the test session (run under scripts/lib/test-session).
#include "FakeAudioEngine.h"
#include "FakeDefaultsStore.h"
#include "FakeMicrophoneAuthorization.h"
#include "FakeWebSocketConnection.h"
#include "VirtualClock.h"
#include "VirtualMicrophone.h"
#include "Wait.h"
#include "WebSocketStandIn.h"
#include "platform/AudioBuffer.h"
#include "platform/SuiteKeys.h"
#include "platform/SystemClock.h"
#include "platform/linux/QtAudioEngine.h"
#include "platform/linux/SoxrAudioConverter.h"
#include "settings/SharedConfig.h"
#include "speech/QtWebSocketConnection.h"
#include "speech/SpeechEndpoints.h"
#include "speech/SpeechTranscriber.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cmath>
#include <numbers>
#include <optional>

namespace {

const SpeechCredential credential{SharedConfig::TranscriptionProvider::soniox, QStringLiteral("bench-key"),
                                  true};

// A speech-like signal: a few harmonics, the channels slightly apart.
AudioBuffer stereoBuffer(AudioFormat::SampleType type) {
    const AudioFormat format{48000.0, 2, type, QByteArrayLiteral("bench")};
    AudioBuffer buffer{format, QByteArray(SpeechTranscriber::tapBufferFrames * format.bytesPerFrame(), 0)};
    for (quint32 frame = 0; frame < SpeechTranscriber::tapBufferFrames; ++frame) {
        const double t = frame / format.sampleRate;
        for (int channel = 0; channel < 2; ++channel) {
            const double value = 0.3 * std::sin(2 * std::numbers::pi * 180 * t + channel) +
                                 0.1 * std::sin(2 * std::numbers::pi * 720 * t);
            const qsizetype at = (qsizetype(frame) * 2 + channel) * format.bytesPerSample();
            if (type == AudioFormat::SampleType::float32) {
                const float sample = float(value);
                std::memcpy(buffer.data.data() + at, &sample, sizeof sample);
            } else {
                const qint16 sample = qint16(value * 32767);
                std::memcpy(buffer.data.data() + at, &sample, sizeof sample);
            }
        }
    }
    return buffer;
}

// One 2048-frame 48 kHz stereo buffer through the tap, as the audio thread runs it.
void BM_TapBuffer(benchmark::State &state) {
    const auto type = state.range(0) == 0 ? AudioFormat::SampleType::float32 : AudioFormat::SampleType::int16;
    VirtualClock clock;
    FakeDefaultsStore suite;
    SharedConfig config(suite, clock);
    SpeechEndpoints endpoints(suite);
    FakeMicrophoneAuthorization microphone;
    microphone.currentStatus = MicrophoneAuthorization::Status::Authorized;
    FakeAudioEngine engine;
    engine.format = stereoBuffer(type).format;
    engine.converterFactory = [](const AudioFormat &from, const AudioFormat &to) {
        return SoxrAudioConverter::create(from, to);
    };
    auto socket = std::make_shared<FakeWebSocketConnection>();
    SpeechTranscriber transcriber({clock, microphone, engine, config, endpoints, [&] { return socket; }});
    transcriber.cachedCredentialProvider = [] { return std::optional(credential); };
    transcriber.start();

    const AudioBuffer buffer = stereoBuffer(type);
    int sinceDrain = 0;
    for (auto _ : state) {
        engine.deliver(buffer);
        if (++sinceDrain == 256) {
            state.PauseTiming();
            QCoreApplication::sendPostedEvents(&transcriber);
            socket->sent.clear();
            sinceDrain = 0;
            state.ResumeTiming();
        }
    }
    QCoreApplication::sendPostedEvents(&transcriber);
    state.counters["bytes_per_buffer"] = double(socket->binaryFrames().value(0).size());
}
BENCHMARK(BM_TapBuffer)->Arg(0)->Arg(1)->ArgName("int16")->Unit(benchmark::kMicrosecond);

// From `start` (cached credential, prewarmed converter and input) to the first audio frame at the
// stand-in, while speech plays into the virtual microphone.
void BM_StartToFirstFrame(benchmark::State &state) {
    if (!VirtualMicrophone::isAvailable()) {
        state.SkipWithError("needs the virtual microphone: run under scripts/lib/test-session");
        return;
    }
    QTemporaryDir folder;
    const QString sentence = QStringLiteral("The quick brown fox jumps over the lazy dog. ").repeated(8);
    const QString speech = VirtualMicrophone::synthesise(sentence, folder.path());
    WebSocketStandIn service;
    if (speech.isEmpty() || !service.listen()) {
        state.SkipWithError("no speech or no stand-in");
        return;
    }
    // The service ends each stream as soon as the client ends it.
    QObject::connect(&service, &WebSocketStandIn::frameReceived, &service, [&] {
        const WebSocketStandIn::Frame &last = service.frames().last();
        if (!last.binary && last.data.isEmpty())
            service.sendText(QStringLiteral(R"({"finished":true})"));
    });

    SystemClock clock(QCoreApplication::instance());
    FakeDefaultsStore suite;
    suite.setString(SuiteKeys::sonioxStreamingURL,
                    service.url(QStringLiteral("/transcribe-websocket")).toString());
    SharedConfig config(suite, clock);
    SpeechEndpoints endpoints(suite);
    FakeMicrophoneAuthorization microphone;
    microphone.currentStatus = MicrophoneAuthorization::Status::Authorized;
    QtAudioEngine engine;
    SpeechTranscriber transcriber(
        {clock, microphone, engine, config, endpoints, [&] { return QtWebSocketConnection::create(clock); }});
    transcriber.cachedCredentialProvider = [] { return std::optional(credential); };
    bool stopped = false;
    transcriber.onStop = [&](std::exception_ptr) { stopped = true; };

    auto player = VirtualMicrophone::startPlaying(speech);
    // One session from `start` to its end; the seconds until the first audio frame, or none.
    const auto session = [&]() -> std::optional<double> {
        if (player->state() == QProcess::NotRunning)
            player = VirtualMicrophone::startPlaying(speech);
        transcriber.prewarmMicrophone();
        QCoreApplication::processEvents();
        const qsizetype framesBefore = service.binaryFrames().size();
        stopped = false;

        const auto started = std::chrono::steady_clock::now();
        transcriber.start();
        const bool arrived = waitUntil([&] { return service.binaryFrames().size() > framesBefore; }, 5);
        const auto firstFrame = std::find_if(service.frames().begin(), service.frames().end(),
                                             [&](const WebSocketStandIn::Frame &frame) {
                                                 return frame.binary && frame.receivedAt >= started;
                                             });
        transcriber.stop();
        waitUntil([&] { return stopped; }, 5);
        if (!arrived || firstFrame == service.frames().end())
            return std::nullopt;
        return std::chrono::duration<double>(firstFrame->receivedAt - started).count();
    };
    // Until the player's sound reaches the microphone, the input delivers nothing.
    session();
    for (auto _ : state) {
        const std::optional<double> seconds = session();
        if (!seconds) {
            state.SkipWithError("no audio frame reached the stand-in");
            break;
        }
        state.SetIterationTime(*seconds);
    }
    player->kill();
    player->waitForFinished();
    state.counters["buffer_period_ms"] = 1000.0 * SpeechTranscriber::tapBufferFrames / 48000.0;
}
BENCHMARK(BM_StartToFirstFrame)->UseManualTime()->Iterations(30)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

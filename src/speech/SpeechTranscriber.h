// SPDX-License-Identifier: MIT
#pragma once

#include "platform/AudioFormat.h"
#include "speech/ProviderOutcome.h"
#include "speech/ProviderStreamState.h"
#include "speech/SpeechCredential.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

struct AudioBuffer;
class AudioConverter;
class AudioEngine;
class Clock;
class MicrophoneAuthorization;
class QNetworkRequest;
class SharedConfig;
class SpeechEndpoints;
class WebSocketConnection;

// Turns the microphone into a live transcript: per session it obtains a credential, opens one
// socket to the service the credential names, streams the default input as 16 kHz mono 16-bit PCM
// and reports the live text, the level, the start and the end through callbacks on the main thread.
// Every delayed step carries the start generation or the socket it belongs to and is dropped when
// those are no longer current.
class SpeechTranscriber final : public QObject {
    Q_OBJECT

public:
    using SocketFactory = std::function<std::shared_ptr<WebSocketConnection>()>;

    struct Environment {
        Clock &clock;
        MicrophoneAuthorization &microphone;
        AudioEngine &audioEngine;
        const SharedConfig &config;
        const SpeechEndpoints &endpoints;
        SocketFactory makeSocket;
    };

    static constexpr quint32 tapBufferFrames = 2048;
    static constexpr double fallbackCloseSeconds = 3.0;
    static constexpr quint16 goingAwayCloseCode = 1001;
    static const AudioFormat outputFormat;

    explicit SpeechTranscriber(Environment environment, QObject *parent = nullptr);
    ~SpeechTranscriber() override;
    Q_DISABLE_COPY_MOVE(SpeechTranscriber)

    std::function<void(const QString &)> onTranscription;
    std::function<void(const QString &)> onStableTranscription;
    std::function<void(float)> onAudioLevel;
    std::function<void()> onStart;
    // A null error is a normal end; otherwise a TranscriberError or the credential provider's error.
    std::function<void(std::exception_ptr)> onStop;
    std::function<QCoro::Task<SpeechCredential>()> credentialProvider;
    std::function<std::optional<SpeechCredential>()> cachedCredentialProvider;

    void start();
    void stop();
    void prewarmMicrophone();
    // Bytes of converted audio sent in the current session, 32,000 per second.
    qint64 usageAudioBytes() const;

    bool isStarting() const { return m_isStarting; }
    bool isRecording() const { return m_isRecording; }

    // Frames one converted buffer may hold: the input's frames at the output rate, plus 1024.
    static quint32 outputCapacity(qint64 inputFrames, double inputSampleRate);
    // 0 to 1 from every fourth sample: silence and an rms of 0.008 or below give 0.
    static float audioLevel(const qint16 *samples, qint64 frameCount);

private:
    using Socket = std::shared_ptr<WebSocketConnection>;

    void obtainCredential(qint64 generation);
    // Touches the transcriber only through `self`, which it may outlive.
    QCoro::Task<> awaitCredential(QPointer<SpeechTranscriber> self, qint64 generation,
                                  QCoro::Task<SpeechCredential> request);
    void applyCredentialResult(qint64 generation, const std::optional<SpeechCredential> &credential,
                               std::exception_ptr error);
    void startStreaming(const SpeechCredential &credential);
    std::optional<QString> prepareAudio();
    bool connectToProvider(const QString &token);
    bool openSocket(const QNetworkRequest &request);
    void processTapBuffer(const AudioBuffer &buffer, const Socket &socket, AudioConverter &converter);
    void receive(const std::weak_ptr<WebSocketConnection> &socket, const QString &text);
    void handleReceiveFailure(const std::weak_ptr<WebSocketConnection> &socket, const QString &description);
    void applyOutcomes(const QList<ProviderOutcome> &outcomes);
    void publishTranscription(qint64 generation, const QString &full, const QString &stable);
    void sendOnCurrentSocket(const std::weak_ptr<WebSocketConnection> &socket, const QString &text);
    void fallbackClose(const std::weak_ptr<WebSocketConnection> &socket, bool hadSocket);
    void teardown();
    void finish(std::exception_ptr error);
    bool mayPrewarm() const;
    void runPrewarm();
    void clearPreparedInput() { m_preparedInputFormat.reset(); }

    Clock &m_clock;
    MicrophoneAuthorization &m_microphone;
    AudioEngine &m_audioEngine;
    const SharedConfig &m_config;
    const SpeechEndpoints &m_endpoints;
    SocketFactory m_makeSocket;

    bool m_isStarting = false;
    qint64 m_startGeneration = 0;
    double m_startTime = 0;
    double m_credentialReadyTime = 0;
    std::shared_ptr<AudioConverter> m_converter;
    std::optional<AudioFormat> m_outputFormat;
    std::optional<AudioFormat> m_preparedInputFormat;
    bool m_microphonePreparationScheduled = false;
    Socket m_webSocket;
    bool m_isRecording = false;
    mutable std::mutex m_usageAudioLock;
    qint64 m_usageAudioBytes = 0;
    QString m_localeIdentifier;
    QStringList m_languageHints;
    ProviderStreamState m_stream;
    bool m_didFinish = false;
    bool m_isClosing = false;
};

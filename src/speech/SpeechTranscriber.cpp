// SPDX-License-Identifier: MIT
#include "speech/SpeechTranscriber.h"

#include "platform/AudioBuffer.h"
#include "platform/AudioConverter.h"
#include "platform/AudioEngine.h"
#include "platform/Clock.h"
#include "platform/MicrophoneAuthorization.h"
#include "settings/SharedConfig.h"
#include "speech/ProviderError.h"
#include "speech/ProviderProtocol.h"
#include "speech/SpeechEndpoints.h"
#include "speech/TranscriberError.h"
#include "speech/WebSocketConnection.h"

#include <QLoggingCategory>
#include <QStringDecoder>
#include <cmath>

// Category for the setup-timing lines logged when the microphone becomes ready and after a
// prewarm.
Q_LOGGING_CATEGORY(timingLog, "app.quillora.dictation-timing")

namespace {

using Provider = SharedConfig::TranscriptionProvider;

// Truncates toward zero for the timing log: 0.0125 seconds gives 12.
long milliseconds(double seconds) {
    return long(seconds * 1000.0);
}

std::exception_ptr audioSessionError(const QString &text) {
    return std::make_exception_ptr(TranscriberError::audioSession(text));
}

std::exception_ptr connectionError(const QString &text) {
    return std::make_exception_ptr(TranscriberError::connection(text));
}

// Strict: a frame that is not valid UTF-8 is not a provider message.
std::optional<QString> decodeUtf8(const QByteArray &bytes) {
    // Stateless, so each frame is decoded on its own with no bytes carried over from an earlier
    // frame.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

} // namespace

// The format every converter produces and every frame sent to the service carries: one channel of
// signed 16-bit samples at 16 kHz, two bytes per frame.
const AudioFormat SpeechTranscriber::outputFormat{16000.0, 1, AudioFormat::SampleType::int16, {}};

// The locale is read once here; startStreaming reads it again for each session.
SpeechTranscriber::SpeechTranscriber(Environment environment, QObject *parent)
    : QObject(parent)
    , m_clock(environment.clock)
    , m_microphone(environment.microphone)
    , m_audioEngine(environment.audioEngine)
    , m_config(environment.config)
    , m_endpoints(environment.endpoints)
    , m_makeSocket(std::move(environment.makeSocket))
    , m_localeIdentifier(m_config.selectedLocaleIdentifier()) {
    // A new input device needs a new converter and capture stream.
    connect(&m_audioEngine, &AudioEngine::configurationChanged, this, &SpeechTranscriber::clearPreparedInput);
    // A capture that stops on its own would otherwise leave the session open and silent.
    connect(&m_audioEngine, &AudioEngine::captureFailed, this, [this] {
        // A capture failure outside a session, or while the credential is still on its way, is
        // ignored; teardown runs before finish so the socket and converter are released before
        // onStop is queued.
        if (!m_isRecording)
            return;
        teardown();
        finish(audioSessionError(
            QStringLiteral("No microphone input is available. Make sure microphone access is allowed.")));
    });
}

SpeechTranscriber::~SpeechTranscriber() {
    // The tap calls back into this object from the audio thread.
    m_audioEngine.removeTap();
    if (m_audioEngine.isRunning())
        m_audioEngine.stop();
    if (m_webSocket)
        m_webSocket->cancel(goingAwayCloseCode);
}

// The audio thread adds to the count while a session runs, so reads take the same lock.
qint64 SpeechTranscriber::usageAudioBytes() const {
    const std::lock_guard lock(m_usageAudioLock);
    return m_usageAudioBytes;
}

// Calls while a session is starting or running do nothing.
void SpeechTranscriber::start() {
    if (m_isRecording || m_isStarting)
        return;
    // Without microphone permission the session ends at once with notAuthorized; the generation is
    // left as is, so onStop is still delivered.
    if (m_microphone.status() != MicrophoneAuthorization::Status::Authorized) {
        m_didFinish = false;
        finish(std::make_exception_ptr(TranscriberError::notAuthorized()));
        return;
    }
    m_didFinish = false;
    {
        const std::lock_guard lock(m_usageAudioLock);
        m_usageAudioBytes = 0;
    }
    m_startTime = m_clock.now();
    m_isStarting = true;
    // Bumping the generation makes any credential result, update or stop still queued for an
    // earlier session fall through its generation check.
    const qint64 generation = ++m_startGeneration;

    // With a cached credential this streams synchronously, before the post below; the posted step
    // then sees m_isStarting false and does nothing.
    obtainCredential(generation);

    m_clock.post([self = QPointer(this), generation] {
        // Reading the input makes the platform open it while the credential is on its way.
        if (self && self->m_isStarting && self->m_startGeneration == generation)
            self->m_audioEngine.inputFormat();
    });
}

void SpeechTranscriber::obtainCredential(qint64 generation) {
    // A cached credential is used at once, with no wait.
    if (cachedCredentialProvider) {
        if (const std::optional<SpeechCredential> cached = cachedCredentialProvider()) {
            applyCredentialResult(generation, cached, nullptr);
            return;
        }
    }
    // Without a provider to ask, the session ends with the signed-out error.
    if (!credentialProvider) {
        applyCredentialResult(generation, std::nullopt, std::make_exception_ptr(ProviderError::signedOut()));
        return;
    }
    awaitCredential(QPointer(this), generation, credentialProvider());
}

QCoro::Task<> SpeechTranscriber::awaitCredential(QPointer<SpeechTranscriber> self, qint64 generation,
                                                 QCoro::Task<SpeechCredential> request) {
    std::optional<SpeechCredential> credential;
    std::exception_ptr error;
    // Any exception from the request, cancellation included, is kept and passed on as the
    // session's error instead of escaping the coroutine.
    try {
        credential = co_await request;
    } catch (...) {
        error = std::current_exception();
    }
    // A null self means the transcriber was destroyed while waiting; the result is then dropped.
    if (self)
        self->applyCredentialResult(generation, credential, error);
}

void SpeechTranscriber::applyCredentialResult(qint64 generation,
                                              const std::optional<SpeechCredential> &credential,
                                              std::exception_ptr error) {
    // A result for a start that stop or a later start has superseded is ignored.
    if (m_startGeneration != generation)
        return;
    m_isStarting = false;
    m_credentialReadyTime = m_clock.now();
    // An absent credential with no error ends the session as a normal stop.
    if (error || !credential)
        finish(error);
    else
        startStreaming(*credential);
}

void SpeechTranscriber::startStreaming(const SpeechCredential &credential) {
    // Fresh per-session protocol state, tagged with the service the credential names; locale and
    // language settings are read again so changes since the last session apply.
    m_stream = ProviderStreamState{};
    m_stream.provider = credential.provider;
    m_localeIdentifier = m_config.selectedLocaleIdentifier();
    m_languageHints = m_config.selectedLanguageCodes();
    m_didFinish = false;
    m_isClosing = false;

    const double setupStart = m_clock.now();
    // The prewarm counts only if all three are prepared and the device still reports the format
    // they were built for; otherwise prepareAudio resets the engine and prepares again.
    const bool prewarmed = m_preparedInputFormat && m_converter && m_outputFormat &&
                           *m_preparedInputFormat == m_audioEngine.inputFormat();
    if (!prewarmed) {
        if (const std::optional<QString> failure = prepareAudio()) {
            teardown();
            finish(audioSessionError(*failure));
            return;
        }
    }
    // Checked after prepareAudio as well, so streaming never starts without a converter.
    if (!m_preparedInputFormat || !m_converter || !m_outputFormat) {
        teardown();
        finish(audioSessionError(QStringLiteral("Couldn't prepare microphone input.")));
        return;
    }
    const double setupTime = m_clock.now() - setupStart;

    // The socket opens before the tap is installed so the tap can capture it; on failure
    // connectToProvider has already ended the session.
    if (!connectToProvider(credential.token))
        return;

    // Any earlier tap goes first, so the engine holds only this one.
    m_audioEngine.removeTap();
    // The tap holds its own references to the socket and converter, so teardown resetting the
    // members does not free them under the audio thread.
    m_audioEngine.installTap(
        tapBufferFrames, *m_preparedInputFormat,
        [this, socket = m_webSocket, converter = m_converter](const AudioBuffer &buffer) {
            // The destructor removes the tap before `this` goes away.
            if (socket)
                processTapBuffer(buffer, socket, *converter);
        });

    const double engineStart = m_clock.now();
    m_audioEngine.prepare();
    // A start failure returns a description that is wrapped into the audio-session message.
    if (const std::optional<QString> failure = m_audioEngine.start()) {
        teardown();
        finish(audioSessionError(QStringLiteral("Couldn't start audio engine (") + *failure +
                                 QStringLiteral(").")));
        return;
    }
    const double engineRunning = m_clock.now();
    m_isRecording = true;

    qCInfo(timingLog, "Microphone ready: credential=%ldms audio=%ldms setup=%ldms engine=%ldms prewarmed=%s",
           milliseconds(m_credentialReadyTime - m_startTime),
           milliseconds(engineRunning - m_credentialReadyTime), milliseconds(setupTime),
           milliseconds(engineRunning - engineStart), prewarmed ? "true" : "false");

    // onStart runs on a later turn, and only if this session is still current and still recording.
    m_clock.post([self = QPointer(this), generation = m_startGeneration] {
        if (self && self->m_startGeneration == generation && self->m_isRecording && self->onStart)
            self->onStart();
    });
}

std::optional<QString> SpeechTranscriber::prepareAudio() {
    // The engine is stopped and reset so the input format read next reflects the current device.
    if (m_audioEngine.isRunning())
        m_audioEngine.stop();
    m_audioEngine.reset();

    const AudioFormat input = m_audioEngine.inputFormat();
    // Written as a negated comparison so a NaN rate is rejected too.
    if (!(input.sampleRate > 0) || input.channelCount == 0)
        return QStringLiteral("No microphone input is available. Make sure microphone access is allowed.");

    std::shared_ptr<AudioConverter> converter = m_audioEngine.makeConverter(input, outputFormat);
    if (!converter)
        return QStringLiteral("Couldn't set up audio conversion.");

    // Members change only on success, so a failed preparation leaves them as they were.
    m_converter = std::move(converter);
    m_outputFormat = outputFormat;
    m_preparedInputFormat = input;
    return std::nullopt;
}

// Returns false once the session has ended: when the provider's endpoint cannot be used or the socket
// failed while opening. Without a socket there is nothing to stream to, so the engine must not start.
bool SpeechTranscriber::connectToProvider(const QString &token) {
    // The deepgram connection always builds; only the soniox one can be refused, which ends the
    // session with the endpoint message.
    if (m_stream.provider == Provider::deepgram) {
        const ProviderProtocol::Connection connection = ProviderProtocol::deepgramConnection(
            m_endpoints.deepgramStreamingURL(), token, m_localeIdentifier);
        return openSocket(connection.request);
    }
    const std::optional<ProviderProtocol::Connection> connection =
        ProviderProtocol::sonioxConnection(m_endpoints.sonioxStreamingURL(), token, m_languageHints);
    if (!connection) {
        teardown();
        finish(connectionError(ProviderProtocol::invalidSonioxEndpointMessage));
        return false;
    }
    if (!openSocket(connection->request))
        return false;
    // Sent before the tap exists, so it precedes every audio frame; the socket holds it until it
    // has opened.
    if (connection->configurationMessage)
        m_webSocket->sendText(*connection->configurationMessage);
    return true;
}

// Qt reports some failures inside `open` (an unsupported or empty URL, for one): the failure handler
// has then ended the session and dropped the socket, which is false here.
bool SpeechTranscriber::openSocket(const QNetworkRequest &request) {
    // The member is set before open so the failure handler, which compares against m_webSocket,
    // recognises this socket.
    const Socket opening = m_makeSocket();
    m_webSocket = opening;
    // Handlers hold a weak reference, so they never keep a replaced socket alive and can tell it
    // apart from the current one.
    const std::weak_ptr<WebSocketConnection> socket = m_webSocket;
    const QPointer self(this);
    WebSocketConnection::Handlers handlers;
    handlers.text = [self, socket](const QString &text) {
        if (self)
            self->receive(socket, text);
    };
    handlers.binary = [self, socket](const QByteArray &bytes) {
        if (!self)
            return;
        // Binary frames that are not valid UTF-8 are dropped without ending the session.
        if (const std::optional<QString> text = decodeUtf8(bytes))
            self->receive(socket, *text);
    };
    handlers.failed = [self, socket](const QString &description) {
        if (self)
            self->handleReceiveFailure(socket, description);
    };
    opening->open(request, std::move(handlers));
    return m_webSocket == opening;
}

// Audio thread: only the captured socket and converter, the lock and queued calls to the main thread.
void SpeechTranscriber::processTapBuffer(const AudioBuffer &buffer, const Socket &socket,
                                         AudioConverter &converter) {
    // A buffer with no usable rate would give an infinite or NaN ratio in outputCapacity, so it is
    // skipped.
    if (!(buffer.format.sampleRate > 0))
        return;
    const std::optional<QByteArray> converted =
        converter.convert(buffer, outputCapacity(buffer.frameCount(), buffer.format.sampleRate));
    // Fewer than two bytes is not one whole sample.
    if (!converted || converted->size() < qsizetype(sizeof(qint16)))
        return;
    // An odd trailing byte is left out of the frame count, the usage total and the copy sent.
    const qint64 frames = converted->size() / qsizetype(sizeof(qint16));
    const float level = audioLevel(reinterpret_cast<const qint16 *>(converted->constData()), frames);
    const std::weak_ptr<WebSocketConnection> weakSocket = socket;
    // Level and frame are posted to the main thread; each checks that its socket is still current,
    // so buffers converted for a replaced socket are dropped.
    QMetaObject::invokeMethod(
        this,
        [this, weakSocket, level] {
            const Socket current = weakSocket.lock();
            if (current && current == m_webSocket && onAudioLevel)
                onAudioLevel(level);
        },
        Qt::QueuedConnection);

    {
        const std::lock_guard lock(m_usageAudioLock);
        m_usageAudioBytes += frames * 2;
    }

    // The socket belongs to the main thread; queued calls from this thread keep the frames in order.
    QMetaObject::invokeMethod(
        this,
        [this, weakSocket, frame = QByteArray(converted->constData(), frames * 2)] {
            const Socket current = weakSocket.lock();
            if (current && current == m_webSocket)
                current->sendBinary(frame);
        },
        Qt::QueuedConnection);
}

// With 2048 input frames at 48 kHz the ratio is 1/3: 682.67 truncates to 682, plus 1024 gives room
// for 1706 frames.
quint32 SpeechTranscriber::outputCapacity(qint64 inputFrames, double inputSampleRate) {
    const double ratio = outputFormat.sampleRate / inputSampleRate;
    return quint32(double(inputFrames) * ratio) + 1024;
}

float SpeechTranscriber::audioLevel(const qint16 *samples, qint64 frameCount) {
    double sum = 0;
    qint64 count = 0;
    // Only every fourth sample is read: 682 frames give indices 0, 4, up to 680, which is 171
    // samples.
    for (qint64 index = 0; index < frameCount; index += 4) {
        const double sample = samples[index] / 32767.0;
        sum += sample * sample;
        ++count;
    }
    // count is at least 1, so an empty buffer yields an rms of 0 rather than dividing by zero.
    const double rms = std::sqrt(sum / double(std::max<qint64>(count, 1)));
    // Subtracting 0.008 gates out low noise and 8.5 scales the rest: an rms of 0.05 gives 0.357,
    // and the level reaches 1 at an rms of about 0.126.
    const double level = (rms - 0.008) * 8.5;
    // Negative and NaN levels both become 0.
    if (!(level > 0))
        return 0.0f;
    return float(std::min(level, 1.0));
}

void SpeechTranscriber::stop() {
    // Stopping before the credential arrives: the bumped generation drops the pending result, and
    // finish captures the new generation so onStop is still delivered.
    if (m_isStarting) {
        ++m_startGeneration;
        m_isStarting = false;
        finish(nullptr);
        return;
    }
    if (!m_isRecording)
        return;
    m_isRecording = false;
    // From here a socket failure counts as the normal end of the session, not a connection error.
    m_isClosing = true;

    // Returns once the audio thread has queued its last frame, so the end-of-stream message queued
    // below leaves after it.
    m_audioEngine.removeTap();
    if (m_audioEngine.isRunning())
        m_audioEngine.stop();

    const std::weak_ptr<WebSocketConnection> socket = m_webSocket;
    if (m_webSocket) {
        QMetaObject::invokeMethod(
            this,
            [this, socket, message = ProviderProtocol::endOfStreamMessage(m_stream.provider)] {
                sendOnCurrentSocket(socket, message);
            },
            Qt::QueuedConnection);
    }
    // If the service has not finished three seconds later, the session is closed anyway, provided
    // it is still on the same socket.
    m_clock.postAfter(fallbackCloseSeconds, [self = QPointer(this), socket, hadSocket = bool(m_webSocket)] {
        if (self)
            self->fallbackClose(socket, hadSocket);
    });
}

void SpeechTranscriber::sendOnCurrentSocket(const std::weak_ptr<WebSocketConnection> &socket,
                                            const QString &text) {
    // A socket replaced or torn down meanwhile gets nothing.
    const Socket current = socket.lock();
    if (current && current == m_webSocket)
        current->sendText(text);
}

void SpeechTranscriber::fallbackClose(const std::weak_ptr<WebSocketConnection> &socket, bool hadSocket) {
    // With a socket at stop time the fallback applies only while that socket is still current;
    // without one, only while none has been opened since.
    const bool sameSocket = hadSocket ? (m_webSocket && socket.lock() == m_webSocket) : !m_webSocket;
    // Nothing to do if the session already ended, for example on the service's finished message.
    if (m_didFinish || !sameSocket)
        return;
    teardown();
    finish(nullptr);
}

void SpeechTranscriber::receive(const std::weak_ptr<WebSocketConnection> &socket, const QString &text) {
    const Socket current = socket.lock();
    // Messages from a socket that is no longer current are ignored.
    if (!current || current != m_webSocket)
        return;
    // The protocol layer updates m_stream and returns the outcomes the message produced, in order.
    applyOutcomes(ProviderProtocol::handleProviderMessage(m_stream, text));
}

void SpeechTranscriber::applyOutcomes(const QList<ProviderOutcome> &outcomes) {
    for (const ProviderOutcome &outcome : outcomes) {
        switch (outcome.kind) {
        case ProviderOutcome::Kind::update:
            // Updates reach the callbacks on a later turn, tagged with the generation, so text
            // from a stopped or restarted session is never published.
            m_clock.post([self = QPointer(this), generation = m_startGeneration, outcome] {
                if (self)
                    self->publishTranscription(generation, outcome.full, outcome.stable);
            });
            break;
        case ProviderOutcome::Kind::failed:
            // finish ignores every call after the first, so later outcomes in the same list cannot
            // report a second end.
            teardown();
            finish(connectionError(outcome.message));
            break;
        case ProviderOutcome::Kind::finished:
            teardown();
            finish(nullptr);
            break;
        }
    }
}

void SpeechTranscriber::publishTranscription(qint64 generation, const QString &full, const QString &stable) {
    if (m_startGeneration != generation)
        return;
    // The full text goes to onTranscription, the stable part to onStableTranscription.
    if (onTranscription)
        onTranscription(full);
    if (onStableTranscription)
        onStableTranscription(stable);
}

void SpeechTranscriber::handleReceiveFailure(const std::weak_ptr<WebSocketConnection> &socket,
                                             const QString &description) {
    const Socket current = socket.lock();
    if (!current || current != m_webSocket)
        return;
    teardown();
    // A close after stop is the expected end; before stop it is reported with the socket's
    // description.
    if (m_isClosing)
        finish(nullptr);
    else
        finish(connectionError(QStringLiteral("Speech connection ended (") + description +
                               QStringLiteral(").")));
}

void SpeechTranscriber::teardown() {
    // The engine is stopped before its tap is removed; the converter and prepared formats are
    // dropped so the next start prepares audio anew.
    if (m_audioEngine.isRunning())
        m_audioEngine.stop();
    m_audioEngine.removeTap();
    m_converter.reset();
    m_outputFormat.reset();
    m_preparedInputFormat.reset();
    if (m_webSocket) {
        // Closed with code 1001; the socket's handlers do not run afterwards, so no failure is
        // reported for it.
        m_webSocket->cancel(goingAwayCloseCode);
        m_webSocket.reset();
    }
}

void SpeechTranscriber::finish(std::exception_ptr error) {
    // The first call decides the error; later ones are ignored until start or startStreaming
    // clears the flag.
    if (m_didFinish)
        return;
    m_didFinish = true;
    m_isRecording = false;
    // onStop runs on a later turn, and only if no newer start has happened since.
    m_clock.post([self = QPointer(this), generation = m_startGeneration, error] {
        if (self && self->m_startGeneration == generation && self->onStop)
            self->onStop(error);
    });
}

bool SpeechTranscriber::mayPrewarm() const {
    // Only with permission and while idle, with no socket and nothing already prepared.
    return m_microphone.status() == MicrophoneAuthorization::Status::Authorized && !m_isRecording &&
           !m_isStarting && !m_webSocket && !m_preparedInputFormat;
}

void SpeechTranscriber::prewarmMicrophone() {
    if (!mayPrewarm() || m_microphonePreparationScheduled)
        return;
    // The flag collapses repeated calls into one posted run.
    m_microphonePreparationScheduled = true;
    m_clock.post([self = QPointer(this)] {
        if (self)
            self->runPrewarm();
    });
}

void SpeechTranscriber::runPrewarm() {
    m_microphonePreparationScheduled = false;
    // Checked again, since a session may have started before the posted run.
    if (!mayPrewarm())
        return;
    const double started = m_clock.now();
    if (prepareAudio()) {
        // Nothing stays prepared, so startStreaming prepares again.
        m_preparedInputFormat.reset();
        return;
    }
    // The engine is prepared but not started, so capture stays off until startStreaming.
    m_audioEngine.prepare();
    qCInfo(timingLog, "Microphone prewarm: %ldms; capture=false", milliseconds(m_clock.now() - started));
}

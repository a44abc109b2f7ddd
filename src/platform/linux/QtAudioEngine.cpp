// SPDX-License-Identifier: MIT
#include "platform/linux/QtAudioEngine.h"

#include "platform/AudioBuffer.h"
#include "platform/linux/SoxrAudioConverter.h"

#include <QAudioDevice>
#include <QAudioSource>
#include <QMediaDevices>
#include <mutex>

namespace {

using SampleType = AudioFormat::SampleType;

// The capture stream's fragment: the audio server hands over this much at a time, so the first sound
// reaches the tap this long after the start instead of one whole tap block later. The converter gives
// sound from 20 ms of input on.
constexpr double capturePeriodSeconds = 0.02;

SampleType sampleType(QAudioFormat::SampleFormat format) {
    switch (format) {
    case QAudioFormat::UInt8:
        return SampleType::uint8;
    case QAudioFormat::Int16:
        return SampleType::int16;
    case QAudioFormat::Int32:
        return SampleType::int32;
    case QAudioFormat::Float:
        return SampleType::float32;
    default:
        return SampleType::unknown;
    }
}

QAudioFormat::SampleFormat qtSampleFormat(SampleType type) {
    switch (type) {
    case SampleType::uint8:
        return QAudioFormat::UInt8;
    case SampleType::int16:
        return QAudioFormat::Int16;
    case SampleType::int32:
        return QAudioFormat::Int32;
    case SampleType::float32:
        return QAudioFormat::Float;
    case SampleType::unknown:
        break;
    }
    return QAudioFormat::Unknown;
}

AudioFormat formatOf(const QAudioDevice &device) {
    if (device.isNull())
        return {};
    const QAudioFormat preferred = device.preferredFormat();
    const SampleType type = sampleType(preferred.sampleFormat());
    if (!preferred.isValid() || type == SampleType::unknown)
        return {};
    return {double(preferred.sampleRate()), preferred.channelCount(), type, device.id()};
}

QString describe(QAudio::Error error) {
    switch (error) {
    case QAudio::OpenError:
        return QStringLiteral("the audio input could not be opened");
    case QAudio::IOError:
        return QStringLiteral("the audio input could not be read");
    case QAudio::UnderrunError:
        return QStringLiteral("the audio input delivered no data");
    case QAudio::FatalError:
        return QStringLiteral("the audio input is not available");
    case QAudio::NoError:
        break;
    }
    return QStringLiteral("the audio input stopped");
}

} // namespace

// Lives on the audio thread: the capture stream, its device, and the tap that reads from it.
class QtAudioEngine::Capture final : public QObject {
public:
    explicit Capture(QtAudioEngine &engine)
        : m_engine(engine) {}

    void installTap(quint32 bufferFrames, const AudioFormat &format, Tap tap) {
        const std::lock_guard lock(m_tapMutex);
        m_bufferFrames = std::max<quint32>(1, bufferFrames);
        m_tapFormat = format;
        m_tap = std::move(tap);
    }

    void removeTap() {
        const std::lock_guard lock(m_tapMutex);
        m_tap = nullptr;
    }

    quint32 bufferFrames() {
        const std::lock_guard lock(m_tapMutex);
        return m_bufferFrames;
    }

    // Opens the current default input unless the stream already belongs to it.
    bool prepare() {
        const QAudioDevice device = QMediaDevices::defaultAudioInput();
        const AudioFormat format = formatOf(device);
        if (format.sampleRate <= 0)
            return false;
        if (m_source && m_device == device && m_format == format)
            return true;
        release();
        QAudioFormat qtFormat;
        qtFormat.setSampleRate(int(format.sampleRate));
        qtFormat.setChannelCount(format.channelCount);
        qtFormat.setSampleFormat(qtSampleFormat(format.sampleType));
        m_source = std::make_unique<QAudioSource>(device, qtFormat);
        m_device = device;
        m_format = format;
        connect(m_source.get(), &QAudioSource::stateChanged, this, &Capture::stateChanged);
        return true;
    }

    std::optional<QString> start() {
        if (!prepare())
            return QStringLiteral("no audio input is available");
        m_pending.clear();
        m_firstBlockDelivered = false;
        m_periodFrames = std::max<qsizetype>(
            1, std::min<qsizetype>(qsizetype(m_format.sampleRate * capturePeriodSeconds), bufferFrames()));
        m_source->setBufferSize(m_periodFrames * m_format.bytesPerFrame());
        m_io = m_source->start();
        if (!m_io || m_source->error() != QAudio::NoError) {
            const QString description = describe(m_source->error());
            release();
            return description;
        }
        connect(m_io, &QIODevice::readyRead, this, &Capture::read);
        m_capturing = true;
        return std::nullopt;
    }

    void stop() {
        m_capturing = false;
        if (m_source)
            m_source->stop();
        m_io = nullptr;
    }

    void release() {
        stop();
        m_source.reset();
        m_device = QAudioDevice();
        m_format = AudioFormat();
    }

private:
    // Hands the tap blocks of the requested size. The first block of a capture is the first fragment
    // alone, so that the first sound is on its way one fragment after the start.
    void read() {
        if (!m_io)
            return;
        const QByteArray data = m_io->readAll();
        const std::lock_guard lock(m_tapMutex);
        const qsizetype frameBytes = m_tapFormat.bytesPerFrame();
        if (!m_tap || frameBytes <= 0)
            return;
        m_pending += data;
        const qsizetype whole = m_pending.size() - m_pending.size() % frameBytes;
        const qsizetype block = qsizetype(m_bufferFrames) * frameBytes;
        qsizetype offset = 0;
        if (!m_firstBlockDelivered && whole > 0) {
            m_firstBlockDelivered = true;
            offset = std::min(whole, std::min(block, m_periodFrames * frameBytes));
            m_tap(AudioBuffer{m_tapFormat, m_pending.first(offset)});
        }
        for (; m_pending.size() - offset >= block; offset += block)
            m_tap(AudioBuffer{m_tapFormat, m_pending.mid(offset, block)});
        m_pending.remove(0, offset);
    }

    void stateChanged(QAudio::State state) {
        if (state != QAudio::StoppedState || !m_capturing || m_source->error() == QAudio::NoError)
            return;
        m_capturing = false;
        m_engine.m_running = false;
        emit m_engine.captureFailed(describe(m_source->error()));
    }

    QtAudioEngine &m_engine;
    std::unique_ptr<QAudioSource> m_source;
    QAudioDevice m_device;
    AudioFormat m_format;
    QIODevice *m_io = nullptr;
    bool m_capturing = false;
    QByteArray m_pending;
    bool m_firstBlockDelivered = false;
    qsizetype m_periodFrames = 1;

    std::mutex m_tapMutex;
    Tap m_tap;
    quint32 m_bufferFrames = 1;
    AudioFormat m_tapFormat;
};

QtAudioEngine::QtAudioEngine(QObject *parent)
    : AudioEngine(parent)
    , m_capture(new Capture(*this))
    , m_devices(new QMediaDevices(this)) {
    m_thread.setObjectName(QStringLiteral("audio"));
    m_capture->moveToThread(&m_thread);
    connect(&m_thread, &QThread::finished, m_capture, &QObject::deleteLater);
    m_thread.start(QThread::TimeCriticalPriority);
    connect(m_devices, &QMediaDevices::audioInputsChanged, this, &AudioEngine::configurationChanged);
}

QtAudioEngine::~QtAudioEngine() {
    onAudioThread([this] { m_capture->release(); });
    m_thread.quit();
    m_thread.wait();
}

void QtAudioEngine::onAudioThread(const std::function<void()> &work) {
    QMetaObject::invokeMethod(m_capture, work, Qt::BlockingQueuedConnection);
}

AudioFormat QtAudioEngine::inputFormat() {
    return formatOf(QMediaDevices::defaultAudioInput());
}

std::unique_ptr<AudioConverter> QtAudioEngine::makeConverter(const AudioFormat &from, const AudioFormat &to) {
    return SoxrAudioConverter::create(from, to);
}

void QtAudioEngine::installTap(quint32 bufferFrames, const AudioFormat &format, Tap tap) {
    m_capture->installTap(bufferFrames, format, std::move(tap));
}

void QtAudioEngine::removeTap() {
    m_capture->removeTap();
}

void QtAudioEngine::prepare() {
    onAudioThread([this] { m_capture->prepare(); });
}

std::optional<QString> QtAudioEngine::start() {
    std::optional<QString> failure;
    onAudioThread([&] { failure = m_capture->start(); });
    m_running = !failure;
    return failure;
}

void QtAudioEngine::stop() {
    onAudioThread([this] { m_capture->stop(); });
    m_running = false;
}

void QtAudioEngine::reset() {
    onAudioThread([this] { m_capture->release(); });
    m_running = false;
}

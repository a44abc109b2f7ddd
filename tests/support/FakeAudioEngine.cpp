// SPDX-License-Identifier: MIT
#include "FakeAudioEngine.h"

#include "platform/AudioConverter.h"

namespace {

class PassThroughConverter final : public AudioConverter {
public:
    explicit PassThroughConverter(QList<quint32> &capacities)
        : m_capacities(capacities) {}

    std::optional<QByteArray> convert(const AudioBuffer &input, quint32 capacityFrames) override {
        m_capacities.append(capacityFrames);
        if (input.format.sampleType != AudioFormat::SampleType::int16 || input.format.channelCount != 1)
            return std::nullopt;
        return input.data.left(qsizetype(capacityFrames) * 2);
    }

private:
    QList<quint32> &m_capacities;
};

} // namespace

AudioFormat FakeAudioEngine::inputFormat() {
    ++inputFormatReads;
    return format;
}

std::unique_ptr<AudioConverter> FakeAudioEngine::makeConverter(const AudioFormat &from,
                                                               const AudioFormat &to) {
    if (converterUnavailable)
        return nullptr;
    ++convertersMade;
    if (converterFactory)
        return converterFactory(from, to);
    return std::make_unique<PassThroughConverter>(capacities);
}

void FakeAudioEngine::installTap(quint32 bufferFrames, const AudioFormat &, Tap tap) {
    tapBufferFrames = bufferFrames;
    m_tap = std::move(tap);
}

std::optional<QString> FakeAudioEngine::start() {
    if (startFailure)
        return startFailure;
    m_running = true;
    return std::nullopt;
}

bool FakeAudioEngine::deliver(const AudioBuffer &buffer) {
    if (!m_tap || !m_running)
        return false;
    m_tap(buffer);
    return true;
}

AudioBuffer FakeAudioEngine::buffer(const AudioFormat &format, qint64 frames, qint16 sample) {
    AudioBuffer buffer{format, QByteArray(frames * format.bytesPerFrame(), Qt::Uninitialized)};
    auto *samples = reinterpret_cast<qint16 *>(buffer.data.data());
    for (qint64 i = 0; i < buffer.data.size() / 2; ++i)
        samples[i] = sample;
    return buffer;
}

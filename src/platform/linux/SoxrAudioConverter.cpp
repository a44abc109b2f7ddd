// SPDX-License-Identifier: MIT
#include "platform/linux/SoxrAudioConverter.h"

#include "platform/AudioBuffer.h"

#include <cstring>
#include <soxr.h>

namespace {

using SampleType = AudioFormat::SampleType;

template <typename Sample> float sampleAt(const char *data, qsizetype index) {
    Sample sample;
    std::memcpy(&sample, data + index * qsizetype(sizeof(Sample)), sizeof(Sample));
    return float(sample);
}

float normalised(SampleType type, const char *data, qsizetype index) {
    switch (type) {
    case SampleType::uint8:
        return (sampleAt<quint8>(data, index) - 128.0f) / 128.0f;
    case SampleType::int16:
        return sampleAt<qint16>(data, index) / 32768.0f;
    case SampleType::int32:
        return float(double(sampleAt<qint32>(data, index)) / 2147483648.0);
    case SampleType::float32:
        return sampleAt<float>(data, index);
    case SampleType::unknown:
        break;
    }
    return 0.0f;
}

} // namespace

std::unique_ptr<SoxrAudioConverter> SoxrAudioConverter::create(const AudioFormat &from,
                                                               const AudioFormat &to) {
    if (from.sampleRate <= 0 || from.channelCount <= 0 || from.bytesPerSample() == 0)
        return nullptr;
    if (to.sampleRate <= 0 || to.channelCount != 1 || to.sampleType != SampleType::int16)
        return nullptr;
    const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_INT16_I);
    // Medium quality is enough for speech. A minimum-phase filter (speech recognition needs no linear
    // phase) gives sound from the first 20 ms of a capture on and the same amount for every buffer;
    // the linear-phase one holds the first 30 ms back and then answers in uneven bursts.
    const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_MQ, SOXR_MINIMUM_PHASE);
    soxr_error_t error = nullptr;
    soxr *resampler = soxr_create(from.sampleRate, to.sampleRate, 1, &error, &io, &quality, nullptr);
    if (error || !resampler)
        return nullptr;
    return std::unique_ptr<SoxrAudioConverter>(new SoxrAudioConverter(from, resampler));
}

SoxrAudioConverter::SoxrAudioConverter(const AudioFormat &from, soxr *resampler)
    : m_from(from)
    , m_resampler(resampler) {}

SoxrAudioConverter::~SoxrAudioConverter() {
    soxr_delete(m_resampler);
}

std::optional<QByteArray> SoxrAudioConverter::convert(const AudioBuffer &input, quint32 capacityFrames) {
    if (input.format.sampleType != m_from.sampleType || input.format.channelCount != m_from.channelCount)
        return std::nullopt;
    const qint64 frames = input.frameCount();
    downMix(input, frames);

    QByteArray output(qsizetype(capacityFrames) * qsizetype(sizeof(qint16)), Qt::Uninitialized);
    size_t consumed = 0;
    size_t produced = 0;
    // No flush: the capture goes on, and the filter keeps its tail for the next buffer.
    const soxr_error_t error = soxr_process(m_resampler, m_mono.data(), size_t(frames), &consumed,
                                            output.data(), capacityFrames, &produced);
    if (error)
        return std::nullopt;
    output.truncate(qsizetype(produced) * qsizetype(sizeof(qint16)));
    return output;
}

void SoxrAudioConverter::downMix(const AudioBuffer &input, qint64 frames) {
    const int channels = m_from.channelCount;
    const char *data = input.data.constData();
    m_mono.resize(size_t(frames));
    for (qint64 frame = 0; frame < frames; ++frame) {
        float sum = 0.0f;
        for (int channel = 0; channel < channels; ++channel)
            sum += normalised(m_from.sampleType, data, frame * channels + channel);
        m_mono[size_t(frame)] = sum / float(channels);
    }
}

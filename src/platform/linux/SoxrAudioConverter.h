// SPDX-License-Identifier: MIT
#pragma once

#include "platform/AudioConverter.h"
#include "platform/AudioFormat.h"

#include <memory>
#include <vector>

struct soxr;

// Down-mixes any PCM layout to mono by averaging the channels, then resamples with libsoxr to
// 16-bit signed mono at the output rate.
class SoxrAudioConverter final : public AudioConverter {
public:
    // None unless `from` is readable PCM and `to` is 16-bit signed mono at a positive rate.
    static std::unique_ptr<SoxrAudioConverter> create(const AudioFormat &from, const AudioFormat &to);
    ~SoxrAudioConverter() override;
    SoxrAudioConverter(const SoxrAudioConverter &) = delete;
    SoxrAudioConverter &operator=(const SoxrAudioConverter &) = delete;

    std::optional<QByteArray> convert(const AudioBuffer &input, quint32 capacityFrames) override;

private:
    SoxrAudioConverter(const AudioFormat &from, soxr *resampler);
    void downMix(const AudioBuffer &input, qint64 frames);

    AudioFormat m_from;
    soxr *m_resampler;
    std::vector<float> m_mono;
};

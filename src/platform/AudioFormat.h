// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QtGlobal>

// Interleaved PCM as an audio input delivers it. `device` names the input the format belongs to: a
// capture stream is bound to one device, so the same rate and layout on another device is another
// format.
struct AudioFormat {
    enum class SampleType { unknown, uint8, int16, int32, float32 };

    double sampleRate = 0;
    int channelCount = 0;
    SampleType sampleType = SampleType::unknown;
    QByteArray device;

    int bytesPerSample() const {
        switch (sampleType) {
        case SampleType::uint8:
            return 1;
        case SampleType::int16:
            return 2;
        case SampleType::int32:
        case SampleType::float32:
            return 4;
        case SampleType::unknown:
            break;
        }
        return 0;
    }
    int bytesPerFrame() const { return bytesPerSample() * channelCount; }

    friend bool operator==(const AudioFormat &, const AudioFormat &) = default;
};

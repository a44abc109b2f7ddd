// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QtGlobal>
#include <optional>

struct AudioBuffer;

// Streaming conversion of captured buffers into the output format the converter was made for. It
// keeps its filter state between calls, so buffers of one capture must be handed over in order.
class AudioConverter {
public:
    virtual ~AudioConverter() = default;

    // The converted samples (at most `capacityFrames` frames, possibly none yet), or none when the
    // buffer cannot be converted.
    virtual std::optional<QByteArray> convert(const AudioBuffer &input, quint32 capacityFrames) = 0;
};

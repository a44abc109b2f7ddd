// SPDX-License-Identifier: MIT
#pragma once

#include "platform/AudioFormat.h"

#include <QByteArray>

// One captured block of interleaved samples.
struct AudioBuffer {
    AudioFormat format;
    QByteArray data;

    qint64 frameCount() const {
        const int frameBytes = format.bytesPerFrame();
        return frameBytes > 0 ? data.size() / frameBytes : 0;
    }
};

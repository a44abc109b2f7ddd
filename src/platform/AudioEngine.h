// SPDX-License-Identifier: MIT
#pragma once

#include "platform/AudioFormat.h"

#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

struct AudioBuffer;
class AudioConverter;

// Capture from the default audio input. Every operation runs on the main thread; the tap runs on the
// engine's own audio thread.
class AudioEngine : public QObject {
    Q_OBJECT

public:
    using Tap = std::function<void(const AudioBuffer &)>;

    using QObject::QObject;

    // The format the default input delivers now; a rate of 0 when there is no usable input.
    virtual AudioFormat inputFormat() = 0;
    // A converter between the two formats, or none when they cannot be converted.
    virtual std::unique_ptr<AudioConverter> makeConverter(const AudioFormat &from, const AudioFormat &to) = 0;

    // Buffers of about `bufferFrames` frames in `format` go to `tap` while the engine runs.
    virtual void installTap(quint32 bufferFrames, const AudioFormat &format, Tap tap) = 0;
    // Returns only once no tap call is running any more.
    virtual void removeTap() = 0;

    // Opens the input without capturing, so that a later start is quick.
    virtual void prepare() = 0;
    // Starts capturing; the description of the failure when it cannot.
    virtual std::optional<QString> start() = 0;
    virtual void stop() = 0;
    virtual bool isRunning() const = 0;
    // Lets go of the input; the next prepare or start opens the default input anew.
    virtual void reset() = 0;

signals:
    // The set of inputs or the default input changed.
    void configurationChanged();
    // A running capture stopped on its own (the input went away).
    void captureFailed(const QString &description);
};

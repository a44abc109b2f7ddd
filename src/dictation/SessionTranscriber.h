// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <exception>
#include <functional>

// What the dictation controller needs of the streaming transcriber: start and stop one stream, its two
// state flags, the audio it sent, and its reports on the main thread. Every start ends in exactly one
// `onStop`, also a start that a stop cut short.
class SessionTranscriber {
public:
    struct Handlers {
        std::function<void(const QString &)> onTranscription;
        std::function<void(float)> onAudioLevel;
        std::function<void()> onStart;
        // A null error is a normal end.
        std::function<void(std::exception_ptr)> onStop;
    };

    virtual ~SessionTranscriber() = default;

    virtual void setHandlers(Handlers handlers) = 0;
    virtual void start() = 0;
    virtual void stop() = 0;
    virtual bool isStarting() const = 0;
    virtual bool isRecording() const = 0;
    // Bytes of 16 kHz 16-bit mono audio sent in the current stream; safe from any thread.
    virtual qint64 usageAudioBytes() const = 0;
};

// SPDX-License-Identifier: MIT
#pragma once

#include "dictation/SessionTranscriber.h"

// A transcriber driven by the test: it records starts and stops, and the test plays its reports.
class FakeSessionTranscriber final : public SessionTranscriber {
public:
    void setHandlers(Handlers value) override { handlers = std::move(value); }
    void start() override {
        ++starts;
        starting = true;
    }
    void stop() override { ++stops; }
    bool isStarting() const override { return starting; }
    bool isRecording() const override { return recording; }
    qint64 usageAudioBytes() const override { return audioBytes; }

    // The microphone streams.
    void reportStart() {
        starting = false;
        recording = true;
        handlers.onStart();
    }
    void reportStop(std::exception_ptr error = nullptr) {
        starting = false;
        recording = false;
        handlers.onStop(error);
    }

    Handlers handlers;
    int starts = 0;
    int stops = 0;
    bool starting = false;
    bool recording = false;
    qint64 audioBytes = 0;
};

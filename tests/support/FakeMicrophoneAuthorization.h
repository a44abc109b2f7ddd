// SPDX-License-Identifier: MIT
#pragma once

#include "platform/MicrophoneAuthorization.h"

// Keeps the answer callback of a request so that the test decides when, and on which thread, to answer.
class FakeMicrophoneAuthorization final : public MicrophoneAuthorization {
public:
    Status status() const override { return currentStatus; }
    void request(std::function<void(bool granted)> answer) override {
        ++requests;
        pendingAnswer = std::move(answer);
    }

    Status currentStatus = Status::NotDetermined;
    int requests = 0;
    std::function<void(bool granted)> pendingAnswer;
};

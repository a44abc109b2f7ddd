// SPDX-License-Identifier: MIT
#pragma once

#include <functional>

// Whether this application may capture audio from the microphone, and asking the user for it.
class MicrophoneAuthorization {
public:
    enum class Status { NotDetermined, Restricted, Denied, Authorized };

    virtual ~MicrophoneAuthorization() = default;

    virtual Status status() const = 0;
    // Asks the user; `answer` receives the decision, possibly on another thread.
    virtual void request(std::function<void(bool granted)> answer) = 0;
};

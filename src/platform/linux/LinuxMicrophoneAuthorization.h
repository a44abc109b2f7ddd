// SPDX-License-Identifier: MIT
#pragma once

#include "platform/MicrophoneAuthorization.h"

// A Linux desktop grants no per-application microphone access: every application may record.
class LinuxMicrophoneAuthorization final : public MicrophoneAuthorization {
public:
    Status status() const override;
    void request(std::function<void(bool granted)> answer) override;
};

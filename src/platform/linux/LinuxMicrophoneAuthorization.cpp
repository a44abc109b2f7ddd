// SPDX-License-Identifier: MIT
#include "platform/linux/LinuxMicrophoneAuthorization.h"

MicrophoneAuthorization::Status LinuxMicrophoneAuthorization::status() const {
    return Status::Authorized;
}

void LinuxMicrophoneAuthorization::request(std::function<void(bool granted)> answer) {
    // The answer arrives synchronously, before request returns, and always grants access.
    answer(true);
}

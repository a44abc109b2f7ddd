// SPDX-License-Identifier: MIT
#pragma once

#include "platform/LoginItemService.h"

// A login item whose status and failures the test sets; a successful call moves the status.
struct FakeLoginItemService final : LoginItemService {
    Status current = Status::notRegistered;
    std::optional<QString> registerError;
    std::optional<QString> unregisterError;
    // The status a failing call leaves behind.
    std::optional<Status> statusAfterFailure;
    int registrations = 0;
    int unregistrations = 0;

    Status status() override { return current; }
    std::optional<QString> registerItem() override {
        ++registrations;
        return finish(registerError, Status::enabled);
    }
    std::optional<QString> unregisterItem() override {
        ++unregistrations;
        return finish(unregisterError, Status::notRegistered);
    }

private:
    std::optional<QString> finish(const std::optional<QString> &error, Status success) {
        if (error) {
            if (statusAfterFailure)
                current = *statusAfterFailure;
        } else {
            current = success;
        }
        return error;
    }
};

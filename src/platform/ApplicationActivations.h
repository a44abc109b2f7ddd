// SPDX-License-Identifier: MIT
#pragma once

#include "platform/RunningApplication.h"

#include <functional>
#include <memory>

// The desktop's active application changing, as the workspace reports it: each time a window of
// another application (or of this one) becomes the active window.
class ApplicationActivations {
public:
    // Destroying the token ends the observation.
    class Token {
    public:
        virtual ~Token() = default;
    };

    virtual ~ApplicationActivations() = default;
    // `handler` runs on the main thread with the application that owns the newly active window.
    virtual std::unique_ptr<Token>
    observeActivations(std::function<void(const RunningApplication &)> handler) = 0;
};

// SPDX-License-Identifier: MIT
#pragma once

#include "KeyEventTap.h"

#include <memory>

// Key-down and key-up events addressed to this application's own windows, seen before the windows
// get them; a handler that answers swallow keeps the event from the window.
class LocalKeyMonitor {
public:
    // Destroying the token removes the monitor.
    class Token {
    public:
        virtual ~Token() = default;
    };

    virtual ~LocalKeyMonitor() = default;
    virtual std::unique_ptr<Token> addMonitor(KeyEventTap::Handler handler) = 0;
};

// SPDX-License-Identifier: MIT
#pragma once

#include "platform/KeyEventTap.h"

#include <memory>

// Key events addressed to this application's own windows, seen before the windows get them: key down
// and key up, and flags changed for the modifier keys (Shift, Control, Option, Command, Caps Lock and the
// fn key) with the flags as they are after the event. A handler that answers swallow keeps the event from
// the window.
class LocalKeyMonitor {
public:
    // Destroying the token removes the monitor.
    class Token {
    public:
        virtual ~Token() = default;
    };

    virtual ~LocalKeyMonitor() = default;
    virtual std::unique_ptr<Token> addMonitor(KeyEventTap::Handler handler) = 0;
    // As long as this monitor exists, no key event reaches the application's windows or triggers one of
    // its shortcuts, also none of a key without a key code; the handlers still see the others.
    virtual std::unique_ptr<Token> addExclusiveMonitor(KeyEventTap::Handler handler) = 0;
};

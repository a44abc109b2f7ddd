// SPDX-License-Identifier: MIT
#pragma once

#include "platform/KeyEventTap.h"

#include <functional>
#include <memory>

// One key event as it reached the traced process.
struct TracedKeyEvent {
    KeyEvent::Type type = KeyEvent::Type::keyDown;
    quint16 keyCode = 0; // Mac virtual key code
    quint64 flags = 0;   // Mac modifier bits
    qint64 userData = 0; // the tag of our own synthetic events, else 0
    qint64 sourcePid = 0;
    qint64 keyboardType = 0;
    quint64 timestampNs = 0;
};

// Listen-only tracing of the key events delivered to one process; it never changes or drops an event.
class ProcessKeyTrace {
public:
    using Handler = std::function<void(const TracedKeyEvent &)>;

    // One installed tap; destroying it removes it. Events arrive on the main thread while enabled.
    class Tap {
    public:
        virtual ~Tap() = default;
        virtual void setEnabled(bool enabled) = 0;
    };

    virtual ~ProcessKeyTrace() = default;

    // Null when no tap can be made for the process.
    virtual std::unique_ptr<Tap> createTap(qint64 processId, Handler handler) = 0;
};

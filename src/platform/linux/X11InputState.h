// SPDX-License-Identifier: MIT
#pragma once

#include "InputState.h"

class X11Connection;

// The keyboard state as the X server keeps it. The session's modifiers are the XKB state of the core
// keyboard (synthetic XTest keys included); the physical modifiers are the XKB state of the real
// keyboards alone. Secure input is a keyboard grab held by another client (as screen lockers and
// password prompts take one).
class X11InputState final : public InputState {
public:
    explicit X11InputState(X11Connection &connection);

    quint64 physicalModifierFlags() override;
    quint64 sessionModifierFlags() override;
    bool canPostEvents() override;
    bool isSecureEventInputEnabled() override;

private:
    quint64 deviceModifierFlags(quint16 device);

    X11Connection &m_connection;
};

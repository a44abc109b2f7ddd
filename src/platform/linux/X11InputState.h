// SPDX-License-Identifier: MIT
#pragma once

#include "platform/InputState.h"

class X11Connection;

// The keyboard state as the X server keeps it. The session's modifiers are the XKB state of the core
// keyboard (synthetic XTest keys included); the physical modifiers are the XKB state of the real
// keyboards alone. X11 has no secure-input state: probing with a keyboard grab would move the focus of
// the paste target and take any open menu for a password prompt, so it always reads as off.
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

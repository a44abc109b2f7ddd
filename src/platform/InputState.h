// SPDX-License-Identifier: MIT
#pragma once

#include <QtGlobal>

// Read-only questions about the keyboard input state of the session.
class InputState {
public:
    virtual ~InputState() = default;

    // Modifier bits (Shift 0x20000, Control 0x40000, Option 0x80000, Command 0x100000, fn 0x800000)
    // of the physical keyboard, and of the whole session including synthetic events.
    virtual quint64 physicalModifierFlags() = 0;
    virtual quint64 sessionModifierFlags() = 0;
    // Whether synthetic key events may be posted, without asking the user.
    virtual bool canPostEvents() = 0;
    // Whether some process has taken the keyboard for secure input (a password field).
    virtual bool isSecureEventInputEnabled() = 0;
};

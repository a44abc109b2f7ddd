// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <optional>

// The current keyboard layout, as far as key names need it.
class KeyboardLayout {
public:
    virtual ~KeyboardLayout() = default;

    // What the key (a Mac virtual key code) types without modifiers on the current layout; none for a
    // dead key, a key the layout does not have, or no layout at all.
    virtual std::optional<QString> character(quint16 keyCode) = 0;
    // The keysym (by xkb's name, "Control_R") of the key that plays the fn key's part.
    virtual QString holdKeysym() = 0;
};

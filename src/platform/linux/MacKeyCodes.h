// SPDX-License-Identifier: MIT
#pragma once

#include <QList>
#include <QtGlobal>
#include <optional>

// X key codes of the evdev keymap (every X server with XKB on Linux) to the Mac virtual key codes the
// application stores and compares. Both number physical keys, so the table holds for every layout.
class MacKeyCodes final {
public:
    static std::optional<quint16> fromX11(quint8 x11KeyCode);
    // Every X key code of that Mac key code; empty for a code no X key has.
    static QList<quint8> toX11(quint16 macKeyCode);
};

// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QStringList>

class KeyboardLayout;
struct HotkeyConfig;

// The texts the windows and the menu show for a shortcut.
class HotkeyTexts final {
public:
    // "fn / Globe", or the modifier symbols, a blank and the key's name ("⌃⌥ Space").
    static QString hotkeyDisplayName(const HotkeyConfig &config, KeyboardLayout &layout);
    // "🌐 Globe / fn key", or the labelled modifiers and the key's name joined by " + ".
    static QString hotkeyKeycaps(const HotkeyConfig &config, KeyboardLayout &layout);
    // The labels of the keycaps that show the shortcut: "fn / Globe", or the modifier symbols in the
    // order ⌃ ⌥ ⇧ ⌘ (a modifier counts when the device-independent bits hold all of its bits) and the
    // key's name.
    static QStringList shortcutKeycaps(const HotkeyConfig &config, KeyboardLayout &layout);
    // A fixed name, else the layout's character upper-cased, else "Key " and the code.
    static QString keyName(quint16 keyCode, KeyboardLayout &layout);
};

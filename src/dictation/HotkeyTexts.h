// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QStringList>

class KeyboardLayout;
struct HotkeyConfig;

// The texts the windows and the menu show for a shortcut, in the names a PC keyboard and a Linux desktop
// use: the hold key as its keysym is labelled ("Right Ctrl"), modifiers as "Ctrl", "Alt", "Shift" and
// "Super", joined as "Ctrl+Alt+X".
class HotkeyTexts final {
public:
    // The hold key's name, or the modifiers and the key's name joined ("Ctrl+Alt+Space").
    static QString hotkeyDisplayName(const HotkeyConfig &config, KeyboardLayout &layout);
    // The same text: a Linux desktop has one way of writing a shortcut.
    static QString hotkeyKeycaps(const HotkeyConfig &config, KeyboardLayout &layout);
    // The labels of the keycaps that show the shortcut: the hold key's name, or the modifiers in the
    // order Ctrl, Alt, Shift, Super (a modifier counts when the device-independent bits hold all of its
    // bits) and the key's name.
    static QStringList shortcutKeycaps(const HotkeyConfig &config, KeyboardLayout &layout);
    // A fixed name, else the layout's character upper-cased, else "Key " and the code.
    static QString keyName(quint16 keyCode, KeyboardLayout &layout);
    // The name of the key that plays the fn key's part ("Right Ctrl").
    static QString holdKeyName(KeyboardLayout &layout);
};

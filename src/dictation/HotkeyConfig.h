// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QObject>
#include <optional>

// A shortcut: the fn key alone, or one key with an exact set of modifier bits.
// The kind is stored as its case name ("fn", "combo"), converted with EnumText.
struct HotkeyConfig {
    Q_GADGET

public:
    enum class Kind { fn, combo };
    Q_ENUM(Kind)

    Kind kind = Kind::fn;
    quint16 keyCode = 0;
    quint64 modifierFlagsRaw = 0;

    bool operator==(const HotkeyConfig &) const = default;

    static HotkeyConfig fnKey() { return {}; }
    static HotkeyConfig combo(quint16 keyCode, quint64 modifierFlags) {
        return {Kind::combo, keyCode, modifierFlags};
    }

    // The mode switch: ⌃⌥ X (key code 7, Control 0x40000 and Option 0x80000). Control+X alone is Cut on
    // Linux, and holding it for the whole desktop would take Cut from every application.
    static HotkeyConfig modeSwitchDefault() { return combo(7, 0x40000 | 0x80000); }

    // {"kind":…,"keyCode":…,"modifierFlagsRaw":…}, compact, keys in that order.
    QByteArray toJson() const;
    // All three keys are required; a kind other than "fn" and "combo", or a number out of range, fails.
    static std::optional<HotkeyConfig> fromJson(const QByteArray &json);
};

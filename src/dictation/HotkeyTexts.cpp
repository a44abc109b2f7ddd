// SPDX-License-Identifier: MIT
#include "HotkeyTexts.h"

#include "HotkeyConfig.h"
#include "KeyEventTap.h"
#include "KeyboardLayout.h"

#include <QStringList>

namespace {

struct ModifierText {
    quint64 flag;
    QString symbol;
    QString label;
};

// In display order.
const ModifierText modifierTexts[] = {
    {ModifierFlag::control, QStringLiteral("⌃"), QStringLiteral("⌃ Control")},
    {ModifierFlag::option, QStringLiteral("⌥"), QStringLiteral("⌥ Option")},
    {ModifierFlag::shift, QStringLiteral("⇧"), QStringLiteral("⇧ Shift")},
    {ModifierFlag::command, QStringLiteral("⌘"), QStringLiteral("⌘ Command")},
};

QString fixedKeyName(quint16 keyCode) {
    switch (keyCode) {
    case 49:
        return QStringLiteral("Space");
    case 36:
        return QStringLiteral("↩ Return");
    case 48:
        return QStringLiteral("⇥ Tab");
    case 53:
        return QStringLiteral("⎋ Escape");
    case 122:
        return QStringLiteral("F1");
    case 120:
        return QStringLiteral("F2");
    case 99:
        return QStringLiteral("F3");
    case 118:
        return QStringLiteral("F4");
    case 96:
        return QStringLiteral("F5");
    case 97:
        return QStringLiteral("F6");
    case 98:
        return QStringLiteral("F7");
    case 100:
        return QStringLiteral("F8");
    case 101:
        return QStringLiteral("F9");
    case 109:
        return QStringLiteral("F10");
    case 103:
        return QStringLiteral("F11");
    case 111:
        return QStringLiteral("F12");
    case 50:
        return QStringLiteral("` Backtick");
    default:
        return {};
    }
}

} // namespace

QString HotkeyTexts::hotkeyDisplayName(const HotkeyConfig &config, KeyboardLayout &layout) {
    if (config.kind == HotkeyConfig::Kind::fn)
        return QStringLiteral("fn / Globe");
    QString symbols;
    for (const ModifierText &modifier : modifierTexts) {
        if (config.modifierFlagsRaw & modifier.flag)
            symbols += modifier.symbol;
    }
    return symbols + u' ' + keyName(config.keyCode, layout);
}

QString HotkeyTexts::hotkeyKeycaps(const HotkeyConfig &config, KeyboardLayout &layout) {
    if (config.kind == HotkeyConfig::Kind::fn)
        return QStringLiteral("🌐 Globe / fn key");
    QStringList parts;
    for (const ModifierText &modifier : modifierTexts) {
        if (config.modifierFlagsRaw & modifier.flag)
            parts << modifier.label;
    }
    parts << keyName(config.keyCode, layout);
    return parts.join(QStringLiteral(" + "));
}

QStringList HotkeyTexts::shortcutKeycaps(const HotkeyConfig &config, KeyboardLayout &layout) {
    if (config.kind == HotkeyConfig::Kind::fn)
        return {QStringLiteral("fn / Globe")};
    constexpr quint64 deviceIndependentMask = 0xFFFF0000;
    QStringList keycaps;
    for (const ModifierText &modifier : modifierTexts) {
        if ((config.modifierFlagsRaw & deviceIndependentMask & modifier.flag) == modifier.flag)
            keycaps << modifier.symbol;
    }
    keycaps << keyName(config.keyCode, layout);
    return keycaps;
}

QString HotkeyTexts::keyName(quint16 keyCode, KeyboardLayout &layout) {
    if (QString fixed = fixedKeyName(keyCode); !fixed.isEmpty())
        return fixed;
    if (const auto character = layout.character(keyCode); character && !character->isEmpty())
        return character->toUpper();
    return QStringLiteral("Key ") + QString::number(keyCode);
}

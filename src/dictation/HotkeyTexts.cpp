// SPDX-License-Identifier: MIT
#include "dictation/HotkeyTexts.h"

#include "dictation/HotkeyConfig.h"
#include "platform/DesktopWording.h"
#include "platform/KeyEventTap.h"
#include "platform/KeyboardLayout.h"

#include <QStringList>

namespace {

using Text = DesktopWording::Text;

struct ModifierText {
    quint64 flag;
    Text name;
};

// In display order.
const ModifierText modifierTexts[] = {
    {ModifierFlag::control, Text::controlKey},
    {ModifierFlag::option, Text::optionKey},
    {ModifierFlag::shift, Text::shiftKey},
    {ModifierFlag::command, Text::commandKey},
};

QString fixedKeyName(quint16 keyCode) {
    switch (keyCode) {
    case 49:
        return QStringLiteral("Space");
    case 36:
        return DesktopWording::text(Text::returnKey);
    case 48:
        return DesktopWording::text(Text::tabKey);
    case 53:
        return DesktopWording::text(Text::escapeKey);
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
    return hotkeyKeycaps(config, layout);
}

QString HotkeyTexts::hotkeyKeycaps(const HotkeyConfig &config, KeyboardLayout &layout) {
    if (config.kind == HotkeyConfig::Kind::fn)
        return holdKeyName(layout);
    QStringList parts;
    for (const ModifierText &modifier : modifierTexts) {
        if (config.modifierFlagsRaw & modifier.flag)
            parts << DesktopWording::text(modifier.name);
    }
    parts << keyName(config.keyCode, layout);
    return DesktopWording::joinShortcut(parts);
}

QStringList HotkeyTexts::shortcutKeycaps(const HotkeyConfig &config, KeyboardLayout &layout) {
    if (config.kind == HotkeyConfig::Kind::fn)
        return {holdKeyName(layout)};
    constexpr quint64 deviceIndependentMask = 0xFFFF0000;
    QStringList keycaps;
    for (const ModifierText &modifier : modifierTexts) {
        if ((config.modifierFlagsRaw & deviceIndependentMask & modifier.flag) == modifier.flag)
            keycaps << DesktopWording::text(modifier.name);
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

QString HotkeyTexts::holdKeyName(KeyboardLayout &layout) {
    return DesktopWording::keysymLabel(layout.holdKeysym());
}

// SPDX-License-Identifier: MIT
#include "HotkeyConfig.h"
#include "FakeKeyboardLayout.h"
#include "HotkeyTexts.h"
#include "KeyEventTap.h"

#include <gtest/gtest.h>

namespace {

const quint64 control = ModifierFlag::control;
const quint64 option = ModifierFlag::option;
const quint64 shift = ModifierFlag::shift;
const quint64 command = ModifierFlag::command;

} // namespace

TEST(HotkeyConfigTest, JsonRoundTripInFieldOrder) {
    const HotkeyConfig config = HotkeyConfig::combo(7, control);
    EXPECT_EQ(config.toJson(),
              QByteArrayLiteral(R"({"kind":"combo","keyCode":7,"modifierFlagsRaw":262144})"));
    EXPECT_EQ(HotkeyConfig::fromJson(config.toJson()), config);
    EXPECT_EQ(HotkeyConfig::fromJson(HotkeyConfig::fnKey().toJson()), HotkeyConfig::fnKey());
    EXPECT_NE(HotkeyConfig::combo(7, control), HotkeyConfig::combo(7, control | shift));
    EXPECT_NE(HotkeyConfig::combo(0, 0), HotkeyConfig::fnKey());
}

TEST(HotkeyConfigTest, DecodingRejectsIncompleteOrWrongValues) {
    const char *rejected[] = {
        R"({"kind":"combo","keyCode":7})",
        R"({"keyCode":7,"modifierFlagsRaw":0})",
        R"({"kind":"globe","keyCode":7,"modifierFlagsRaw":0})",
        R"({"kind":"combo","keyCode":"7","modifierFlagsRaw":0})",
        R"({"kind":"combo","keyCode":65536,"modifierFlagsRaw":0})",
        R"({"kind":"combo","keyCode":-1,"modifierFlagsRaw":0})",
        R"({"kind":"combo","keyCode":7.5,"modifierFlagsRaw":0})",
        R"({"kind":"combo","keyCode":7,"modifierFlagsRaw":null})",
        R"({"kind":"combo","keyCode":7,"modifierFl)",
        R"(["combo",7,0])",
        "",
        "not json",
    };
    for (const char *json : rejected)
        EXPECT_FALSE(HotkeyConfig::fromJson(QByteArray(json))) << json;
    EXPECT_EQ(HotkeyConfig::fromJson(R"({"modifierFlagsRaw":1572864,"keyCode":49,"kind":"combo","extra":1})"),
              HotkeyConfig::combo(49, command | option));
}

TEST(HotkeyTextsTest, DisplayNameAndKeycaps) {
    FakeKeyboardLayout layout;
    layout.characters = {{7, QStringLiteral("x")}, {6, QStringLiteral("y")}};
    struct Case {
        HotkeyConfig config;
        QString displayName;
        QString keycaps;
    };
    const Case cases[] = {
        {HotkeyConfig::fnKey(), QStringLiteral("fn / Globe"), QStringLiteral("🌐 Globe / fn key")},
        {HotkeyConfig::combo(49, control | option), QStringLiteral("⌃⌥ Space"),
         QStringLiteral("⌃ Control + ⌥ Option + Space")},
        {HotkeyConfig::combo(7, control), QStringLiteral("⌃ X"), QStringLiteral("⌃ Control + X")},
        {HotkeyConfig::modeSwitchDefault(), QStringLiteral("⌃⌥ X"),
         QStringLiteral("⌃ Control + ⌥ Option + X")},
        {HotkeyConfig::combo(6, command | shift | option | control), QStringLiteral("⌃⌥⇧⌘ Y"),
         QStringLiteral("⌃ Control + ⌥ Option + ⇧ Shift + ⌘ Command + Y")},
        {HotkeyConfig::combo(36, 0), QStringLiteral(" ↩ Return"), QStringLiteral("↩ Return")},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(HotkeyTexts::hotkeyDisplayName(c.config, layout), c.displayName);
        EXPECT_EQ(HotkeyTexts::hotkeyKeycaps(c.config, layout), c.keycaps);
    }
}

TEST(HotkeyTextsTest, KeyNameTableThenLayoutThenCode) {
    FakeKeyboardLayout layout;
    // 33 stands for a dead key: the layout has no character for it.
    layout.characters = {{50, QStringLiteral("^")}, {0, QStringLiteral("q")}, {41, QStringLiteral("ö")}};
    const std::pair<quint16, QString> cases[] = {
        {50, QStringLiteral("` Backtick")}, {122, QStringLiteral("F1")},    {111, QStringLiteral("F12")},
        {53, QStringLiteral("⎋ Escape")},   {48, QStringLiteral("⇥ Tab")},  {0, QStringLiteral("Q")},
        {41, QStringLiteral("Ö")},          {33, QStringLiteral("Key 33")}, {200, QStringLiteral("Key 200")},
    };
    for (const auto &[code, name] : cases)
        EXPECT_EQ(HotkeyTexts::keyName(code, layout), name) << code;
}

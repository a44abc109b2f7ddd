// SPDX-License-Identifier: MIT
#include "dictation/HotkeyConfig.h"
#include "FakeKeyboardLayout.h"
#include "dictation/HotkeyTexts.h"
#include "platform/KeyEventTap.h"

#include <gtest/gtest.h>

namespace {

// Raw flag values are taken from ModifierFlag rather than written out, so every expectation below
// follows whatever bits the platform header assigns.
const quint64 control = ModifierFlag::control;
const quint64 option = ModifierFlag::option;
const quint64 shift = ModifierFlag::shift;
const quint64 command = ModifierFlag::command;

} // namespace

// The encoding is checked byte for byte: keys come out as kind, keyCode, modifierFlagsRaw, and a
// combo with code 7 and control encodes its flags as the number 262144.
TEST(HotkeyConfigTest, JsonRoundTripInFieldOrder) {
    const HotkeyConfig config = HotkeyConfig::combo(7, control);
    EXPECT_EQ(config.toJson(),
              QByteArrayLiteral(R"({"kind":"combo","keyCode":7,"modifierFlagsRaw":262144})"));
    EXPECT_EQ(HotkeyConfig::fromJson(config.toJson()), config);
    // The fn key round-trips, and equality takes the kind and the full flag set into account. So
    // combo(0, 0) must still differ from fnKey() even though both carry no key and no modifiers.
    EXPECT_EQ(HotkeyConfig::fromJson(HotkeyConfig::fnKey().toJson()), HotkeyConfig::fnKey());
    EXPECT_NE(HotkeyConfig::combo(7, control), HotkeyConfig::combo(7, control | shift));
    EXPECT_NE(HotkeyConfig::combo(0, 0), HotkeyConfig::fnKey());
}

TEST(HotkeyConfigTest, DecodingRejectsIncompleteOrWrongValues) {
    // Each entry must fail to decode. That covers a missing field or kind, an unknown kind, a key
    // code given as a string, a key code out of range (negative, 65536, or fractional), null
    // flags, truncated text, a top-level array and empty input.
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
    // Field order is free on decoding and unknown keys such as "extra" are ignored. The result is
    // compared with the combo built directly.
    EXPECT_EQ(HotkeyConfig::fromJson(R"({"modifierFlagsRaw":1572864,"keyCode":49,"kind":"combo","extra":1})"),
              HotkeyConfig::combo(49, command | option));
}

// The hold key by its configured keysym, and combinations by their modifier sets, on two layouts: on a
// German one the key in the Y position (Mac key code 16) types "z", so Ctrl with it is named "Ctrl+Z".
TEST(HotkeyTextsTest, LinuxNamesOfKeysymsAndModifierSets) {
    FakeKeyboardLayout us;
    // Key codes 6 and 16 are swapped between the two fake layouts. Their names therefore show that
    // combination letters come from the layout's character for the code, not from a fixed table.
    us.characters = {{7, u"x"_qs}, {6, u"z"_qs}, {16, u"y"_qs}};
    FakeKeyboardLayout german;
    german.characters = {{7, u"x"_qs}, {6, u"y"_qs}, {16, u"z"_qs}};
    struct Case {
        FakeKeyboardLayout &layout;
        QString keysym;
        HotkeyConfig config;
        QString text;
        QStringList keycaps;
    };
    // The first ten cases vary only the keysym with the fnKey() setting. Left and right variants
    // get their side, and a plain letter keysym is upper-cased.
    const Case cases[] = {
        {us, u"Control_R"_qs, HotkeyConfig::fnKey(), u"Right Ctrl"_qs, {u"Right Ctrl"_qs}},
        {us, u"Super_R"_qs, HotkeyConfig::fnKey(), u"Right Super"_qs, {u"Right Super"_qs}},
        {us, u"Alt_R"_qs, HotkeyConfig::fnKey(), u"Right Alt"_qs, {u"Right Alt"_qs}},
        {us, u"XF86Fn"_qs, HotkeyConfig::fnKey(), u"Fn"_qs, {u"Fn"_qs}},
        {us, u"Control_L"_qs, HotkeyConfig::fnKey(), u"Left Ctrl"_qs, {u"Left Ctrl"_qs}},
        {us, u"ISO_Level3_Shift"_qs, HotkeyConfig::fnKey(), u"AltGr"_qs, {u"AltGr"_qs}},
        {us, u"Caps_Lock"_qs, HotkeyConfig::fnKey(), u"Caps Lock"_qs, {u"Caps Lock"_qs}},
        {us, u"F13"_qs, HotkeyConfig::fnKey(), u"F13"_qs, {u"F13"_qs}},
        {us, u"Menu"_qs, HotkeyConfig::fnKey(), u"Menu"_qs, {u"Menu"_qs}},
        {us, u"q"_qs, HotkeyConfig::fnKey(), u"Q"_qs, {u"Q"_qs}},
        // The hold key's setting names no combination.
        {us,
         u"Super_R"_qs,
         HotkeyConfig::modeSwitchDefault(),
         u"Ctrl+Alt+X"_qs,
         {u"Ctrl"_qs, u"Alt"_qs, u"X"_qs}},
        {us,
         u"Control_R"_qs,
         HotkeyConfig::combo(49, control | option),
         u"Ctrl+Alt+Space"_qs,
         {u"Ctrl"_qs, u"Alt"_qs, u"Space"_qs}},
        {us, u"Control_R"_qs, HotkeyConfig::combo(7, control), u"Ctrl+X"_qs, {u"Ctrl"_qs, u"X"_qs}},
        {us,
         u"Control_R"_qs,
         HotkeyConfig::combo(6, command | shift | option | control),
         u"Ctrl+Alt+Shift+Super+Z"_qs,
         {u"Ctrl"_qs, u"Alt"_qs, u"Shift"_qs, u"Super"_qs, u"Z"_qs}},
        {us, u"Control_R"_qs, HotkeyConfig::combo(36, 0), u"Return"_qs, {u"Return"_qs}},
        {us, u"Control_R"_qs, HotkeyConfig::combo(53, shift), u"Shift+Esc"_qs, {u"Shift"_qs, u"Esc"_qs}},
        {us, u"Control_R"_qs, HotkeyConfig::combo(48, command), u"Super+Tab"_qs, {u"Super"_qs, u"Tab"_qs}},
        {us, u"Control_R"_qs, HotkeyConfig::combo(16, control), u"Ctrl+Y"_qs, {u"Ctrl"_qs, u"Y"_qs}},
        {german, u"Control_R"_qs, HotkeyConfig::combo(16, control), u"Ctrl+Z"_qs, {u"Ctrl"_qs, u"Z"_qs}},
        {german,
         u"Control_R"_qs,
         HotkeyConfig::combo(6, control | option),
         u"Ctrl+Alt+Y"_qs,
         {u"Ctrl"_qs, u"Alt"_qs, u"Y"_qs}},
    };
    for (const Case &c : cases) {
        // The layout is held by reference in Case, so setting its keysym here changes the shared
        // us or german object for this iteration.
        c.layout.keysym = c.keysym;
        const QString label = c.keysym + u' ' + QString::fromUtf8(c.config.toJson());
        EXPECT_EQ(HotkeyTexts::hotkeyDisplayName(c.config, c.layout), c.text) << label.toStdString();
        // hotkeyKeycaps is expected to return the same joined string as hotkeyDisplayName.
        // shortcutKeycaps splits it into a list ordered Ctrl, Alt, Shift, Super and then the key.
        EXPECT_EQ(HotkeyTexts::hotkeyKeycaps(c.config, c.layout), c.text) << label.toStdString();
        EXPECT_EQ(HotkeyTexts::shortcutKeycaps(c.config, c.layout), c.keycaps) << label.toStdString();
    }
}

TEST(HotkeyTextsTest, KeyNameTableThenLayoutThenCode) {
    FakeKeyboardLayout layout;
    // 33 stands for a dead key: the layout has no character for it.
    layout.characters = {{50, QStringLiteral("^")}, {0, QStringLiteral("q")}, {41, QStringLiteral("ö")}};
    const std::pair<quint16, QString> cases[] = {
        {50, QStringLiteral("` Backtick")}, {122, QStringLiteral("F1")},    {111, QStringLiteral("F12")},
        {53, QStringLiteral("Esc")},        {48, QStringLiteral("Tab")},    {0, QStringLiteral("Q")},
        {41, QStringLiteral("Ö")},          {33, QStringLiteral("Key 33")}, {200, QStringLiteral("Key 200")},
    };
    for (const auto &[code, name] : cases)
        EXPECT_EQ(HotkeyTexts::keyName(code, layout), name) << code;
}

// SPDX-License-Identifier: MIT
#include "platform/linux/MacKeyCodes.h"

#include <array>

namespace {

constexpr quint16 none = 0xFFFF;

struct Pair {
    quint8 x11;
    quint16 mac;
};

// X key code = evdev code + 8.
constexpr Pair pairs[] = {
    // Escape, digit row, Delete (backspace), Tab
    {9, 53},
    {10, 18},
    {11, 19},
    {12, 20},
    {13, 21},
    {14, 23},
    {15, 22},
    {16, 26},
    {17, 28},
    {18, 25},
    {19, 29},
    {20, 27},
    {21, 24},
    {22, 51},
    {23, 48},
    // Q row, Return, left Control
    {24, 12},
    {25, 13},
    {26, 14},
    {27, 15},
    {28, 17},
    {29, 16},
    {30, 32},
    {31, 34},
    {32, 31},
    {33, 35},
    {34, 33},
    {35, 30},
    {36, 36},
    {37, 59},
    // A row, grave, left Shift, backslash
    {38, 0},
    {39, 1},
    {40, 2},
    {41, 3},
    {42, 5},
    {43, 4},
    {44, 38},
    {45, 40},
    {46, 37},
    {47, 41},
    {48, 39},
    {49, 50},
    {50, 56},
    {51, 42},
    // Z row, right Shift, keypad *, left Alt, Space, Caps Lock
    {52, 6},
    {53, 7},
    {54, 8},
    {55, 9},
    {56, 11},
    {57, 45},
    {58, 46},
    {59, 43},
    {60, 47},
    {61, 44},
    {62, 60},
    {63, 67},
    {64, 58},
    {65, 49},
    {66, 57},
    // F1-F10
    {67, 122},
    {68, 120},
    {69, 99},
    {70, 118},
    {71, 96},
    {72, 97},
    {73, 98},
    {74, 100},
    {75, 101},
    {76, 109},
    // Num Lock (keypad clear), keypad digits and operators
    {77, 71},
    {79, 89},
    {80, 91},
    {81, 92},
    {82, 78},
    {83, 86},
    {84, 87},
    {85, 88},
    {86, 69},
    {87, 83},
    {88, 84},
    {89, 85},
    {90, 82},
    {91, 65},
    // ISO key left of Z, F11, F12, JIS keys
    {94, 10},
    {95, 103},
    {96, 111},
    {97, 94},
    {100, 104},
    {102, 102},
    // keypad Enter, right Control, keypad /, right Alt
    {104, 76},
    {105, 62},
    {106, 75},
    {108, 61},
    // Home, arrows, Page Up/Down, End, Insert (Help), Delete (forward delete)
    {110, 115},
    {111, 126},
    {112, 116},
    {113, 123},
    {114, 124},
    {115, 119},
    {116, 125},
    {117, 121},
    {118, 114},
    {119, 117},
    // Mute, volume, keypad =, keypad comma, Yen
    {121, 74},
    {122, 73},
    {123, 72},
    {125, 81},
    {129, 95},
    {132, 93},
    // left and right Super (Command), Menu
    {133, 55},
    {134, 54},
    {135, 110},
    // F13-F20
    {191, 105},
    {192, 107},
    {193, 113},
    {194, 106},
    {195, 64},
    {196, 79},
    {197, 80},
    {198, 90},
};

constexpr std::array<quint16, 256> buildTable() {
    std::array<quint16, 256> table{};
    table.fill(none);
    for (const Pair &pair : pairs)
        table[pair.x11] = pair.mac;
    return table;
}

constexpr std::array<quint16, 256> table = buildTable();

} // namespace

std::optional<quint16> MacKeyCodes::fromX11(quint8 x11KeyCode) {
    const quint16 mac = table[x11KeyCode];
    return mac == none ? std::nullopt : std::optional<quint16>(mac);
}

QList<quint8> MacKeyCodes::toX11(quint16 macKeyCode) {
    QList<quint8> codes;
    for (const Pair &pair : pairs) {
        if (pair.mac == macKeyCode)
            codes.append(pair.x11);
    }
    return codes;
}

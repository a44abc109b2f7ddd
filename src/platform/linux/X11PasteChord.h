// SPDX-License-Identifier: MIT
#pragma once

#include <QtGlobal>
#include <array>

class X11Connection;

// The keys of the paste shortcuts on the server's current keyboard: the key that types `v` (any group,
// so that Ctrl+V also works while a layout without Latin letters is active), Insert, Control and Shift,
// and which keys act as which core modifier.
class X11PasteChord final {
public:
    // False when the server's key map or modifier map cannot be read.
    bool load(X11Connection &connection);

    quint8 vKey() const { return m_vKey; }
    quint8 controlKey() const { return m_controlKey; }
    quint8 shiftKey() const { return m_shiftKey; }
    quint8 insertKey() const { return m_insertKey; }
    // Core modifier index of the key (0 Shift, 1 Lock, 2 Control, 3 Mod1 … 7 Mod5), -1 for other keys.
    int modifierIndex(quint8 key) const { return m_modifierIndex[key]; }

    static constexpr int shiftIndex = 0;
    static constexpr int lockIndex = 1;
    static constexpr int controlIndex = 2;
    static constexpr int mod1Index = 3;
    static constexpr int mod2Index = 4;

private:
    quint8 m_vKey = 0;
    quint8 m_controlKey = 0;
    quint8 m_shiftKey = 0;
    quint8 m_insertKey = 0;
    std::array<int, 256> m_modifierIndex{};
};

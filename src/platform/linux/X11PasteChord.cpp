// SPDX-License-Identifier: MIT
#include "X11PasteChord.h"

#include "X11Connection.h"

#include <xkbcommon/xkbcommon-keysyms.h>

namespace {

// The V key of the evdev key map: pastes in toolkits that match shortcuts by key position as well.
constexpr quint8 evdevVKey = 55;

} // namespace

bool X11PasteChord::load(X11Connection &x11) {
    m_modifierIndex.fill(-1);
    const auto mapping = x11.keyboardMapping();
    if (!mapping)
        return false;

    m_vKey = 0;
    for (int column = 0; column < mapping->keysymsPerKey && m_vKey == 0; ++column) {
        for (int key = mapping->firstKeyCode; key < mapping->firstKeyCode + mapping->keyCount; ++key) {
            const xcb_keysym_t keysym = mapping->keysym(key, column);
            if (keysym == XKB_KEY_v || keysym == XKB_KEY_V) {
                m_vKey = quint8(key);
                break;
            }
        }
    }
    if (m_vKey == 0)
        m_vKey = evdevVKey;

    const int perModifier = mapping->keysPerModifier;
    m_controlKey = 0;
    m_shiftKey = 0;
    for (int index = 0; index < 8; ++index) {
        for (int k = 0; k < perModifier; ++k) {
            const xcb_keycode_t key = mapping->modifierKeys[std::size_t(index * perModifier + k)];
            if (key == 0)
                continue;
            m_modifierIndex[key] = index;
            if (index == controlIndex && m_controlKey == 0)
                m_controlKey = key;
            if (index == shiftIndex && m_shiftKey == 0)
                m_shiftKey = key;
        }
    }
    return m_controlKey != 0 && m_shiftKey != 0;
}

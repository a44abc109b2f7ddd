// SPDX-License-Identifier: MIT
#include "platform/linux/X11PasteChord.h"

#include "platform/linux/X11Connection.h"

#include <xkbcommon/xkbcommon-keysyms.h>

namespace {

// The V key of the evdev key map: pastes in toolkits that match shortcuts by key position as well.
constexpr quint8 evdevVKey = 55;
constexpr quint8 evdevInsertKey = 118;

} // namespace

bool X11PasteChord::load(X11Connection &x11) {
    m_modifierIndex.fill(-1);
    const auto mapping = x11.keyboardMapping();
    if (!mapping)
        return false;

    const auto keyFor = [&mapping](auto matches) {
        for (int column = 0; column < mapping->keysymsPerKey; ++column) {
            for (int key = mapping->firstKeyCode; key < mapping->firstKeyCode + mapping->keyCount; ++key) {
                if (matches(mapping->keysym(key, column)))
                    return quint8(key);
            }
        }
        return quint8(0);
    };
    m_vKey = keyFor([](xcb_keysym_t keysym) { return keysym == XKB_KEY_v || keysym == XKB_KEY_V; });
    if (m_vKey == 0)
        m_vKey = evdevVKey;
    m_insertKey = keyFor([](xcb_keysym_t keysym) { return keysym == XKB_KEY_Insert; });
    if (m_insertKey == 0)
        m_insertKey = evdevInsertKey;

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

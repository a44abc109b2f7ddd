// SPDX-License-Identifier: MIT
#include "X11PasteChord.h"

#include "X11Connection.h"

#include <xkbcommon/xkbcommon-keysyms.h>

#include <cstdlib>
#include <memory>

namespace {

struct FreeDeleter {
    void operator()(void *pointer) const { free(pointer); }
};
template <typename T> using XcbReply = std::unique_ptr<T, FreeDeleter>;

// The V key of the evdev key map: pastes in toolkits that match shortcuts by key position as well.
constexpr quint8 evdevVKey = 55;

} // namespace

bool X11PasteChord::load(X11Connection &x11) {
    m_modifierIndex.fill(-1);
    xcb_connection_t *connection = x11.connection();
    const xcb_setup_t *setup = xcb_get_setup(connection);
    const quint8 first = setup->min_keycode;
    const int count = setup->max_keycode - setup->min_keycode + 1;
    XcbReply<xcb_get_keyboard_mapping_reply_t> mapping(xcb_get_keyboard_mapping_reply(
        connection, xcb_get_keyboard_mapping(connection, first, quint8(count)), nullptr));
    XcbReply<xcb_get_modifier_mapping_reply_t> modifiers(
        xcb_get_modifier_mapping_reply(connection, xcb_get_modifier_mapping(connection), nullptr));
    x11.afterRoundTrip();
    if (!mapping || !modifiers)
        return false;

    const xcb_keysym_t *keysyms = xcb_get_keyboard_mapping_keysyms(mapping.get());
    const int length = xcb_get_keyboard_mapping_keysyms_length(mapping.get());
    const int perKey = mapping->keysyms_per_keycode;
    m_vKey = 0;
    for (int column = 0; column < perKey && m_vKey == 0; ++column) {
        for (int key = 0; key < count && (key * perKey + column) < length; ++key) {
            const xcb_keysym_t keysym = keysyms[key * perKey + column];
            if (keysym == XKB_KEY_v || keysym == XKB_KEY_V) {
                m_vKey = quint8(first + key);
                break;
            }
        }
    }
    if (m_vKey == 0)
        m_vKey = evdevVKey;

    const xcb_keycode_t *modifierKeys = xcb_get_modifier_mapping_keycodes(modifiers.get());
    const int perModifier = modifiers->keycodes_per_modifier;
    m_controlKey = 0;
    m_shiftKey = 0;
    for (int index = 0; index < 8; ++index) {
        for (int k = 0; k < perModifier; ++k) {
            const xcb_keycode_t key = modifierKeys[index * perModifier + k];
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

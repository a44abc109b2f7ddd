// SPDX-License-Identifier: MIT
#include "platform/linux/XkbKeyboardLayout.h"

#include "platform/linux/MacKeyCodes.h"
#include "platform/linux/X11Connection.h"
#include "platform/linux/X11EventTap.h"

#include "platform/linux/XcbXkb.h"

#include <xkbcommon/xkbcommon-x11.h>

#include <array>
#include <cstdlib>
#include <memory>

XkbKeyboardLayout::XkbKeyboardLayout(X11Connection &connection, const DefaultsStore &suite, QObject *parent)
    : QObject(parent)
    , m_connection(connection)
    , m_suite(suite)
    , m_context(xkb_context_new(XKB_CONTEXT_NO_FLAGS)) {
    // Dropping the cached keymap on a mapping change or a lost connection makes the next lookup
    // compile a fresh one.
    connect(&m_connection, &X11Connection::keyboardMappingChanged, this, &XkbKeyboardLayout::dropKeymap);
    connect(&m_connection, &X11Connection::lost, this, &XkbKeyboardLayout::dropKeymap);
}

XkbKeyboardLayout::~XkbKeyboardLayout() {
    dropKeymap();
    xkb_context_unref(m_context);
}

void XkbKeyboardLayout::dropKeymap() {
    xkb_keymap_unref(m_keymap);
    m_keymap = nullptr;
}

// Compiles the keymap of the core keyboard device on first use and keeps it until dropKeymap. It
// fails without a context, a connection or the XKB extension.
bool XkbKeyboardLayout::ensureKeymap() {
    if (m_keymap)
        return true;
    if (!m_context || !m_connection.ensureConnected() || !m_connection.hasXkb())
        return false;
    xcb_connection_t *connection = m_connection.connection();
    const qint32 device = xkb_x11_get_core_keyboard_device_id(connection);
    if (device < 0)
        return false;
    m_keymap = xkb_x11_keymap_new_from_device(m_context, connection, device, XKB_KEYMAP_COMPILE_NO_FLAGS);
    m_connection.afterRoundTrip();
    return m_keymap != nullptr;
}

quint32 XkbKeyboardLayout::currentGroup() const {
    xcb_connection_t *connection = m_connection.connection();
    std::unique_ptr<xcb_xkb_get_state_reply_t, decltype(&free)> state(
        xcb_xkb_get_state_reply(connection, xcb_xkb_get_state(connection, XCB_XKB_ID_USE_CORE_KBD), nullptr),
        &free);
    m_connection.afterRoundTrip();
    // The group is the active layout of the core keyboard, and a failed query gives group 0.
    return state ? state->group : 0;
}

std::optional<QString> XkbKeyboardLayout::character(quint16 keyCode) {
    const QList<quint8> x11KeyCodes = MacKeyCodes::toX11(keyCode);
    // A layout switch that has already reached us must show in this answer.
    m_connection.processEvents();
    if (x11KeyCodes.isEmpty() || !ensureKeymap())
        return std::nullopt;
    // Only the first X11 key code of the Mac key is looked up.
    const xkb_keycode_t key = x11KeyCodes.first();
    const xkb_layout_index_t layouts = xkb_keymap_num_layouts_for_key(m_keymap, key);
    if (layouts == 0)
        return std::nullopt;
    const xkb_keysym_t *keysyms = nullptr;
    // The group is wrapped into the key's layouts, so group 2 on a key with two layouts reads
    // layout 0. Level 0 is the unshifted symbol.
    if (xkb_keymap_key_get_syms_by_level(m_keymap, key, currentGroup() % layouts, 0, &keysyms) < 1)
        return std::nullopt;
    // Dead keys and keys without a character (modifiers, Return, Delete) map to nothing printable.
    const char32_t character = xkb_keysym_to_utf32(keysyms[0]);
    // A keysym without a Unicode value converts to 0, so it falls under the control-character
    // test.
    if (character < 0x20 || character == 0x7F)
        return std::nullopt;
    return QString::fromUcs4(&character, 1);
}

QString XkbKeyboardLayout::holdKeysym() {
    // The tap's reading of the setting, so that an unknown name is named as the key the tap falls back to.
    std::array<char, 64> name{};
    // The name is written into a 64-byte buffer, and the string is read up to its terminating NUL.
    xkb_keysym_get_name(X11EventTap::fnKeysym(m_suite), name.data(), name.size());
    return QString::fromLatin1(name.data());
}

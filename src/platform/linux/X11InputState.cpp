// SPDX-License-Identifier: MIT
#include "platform/linux/X11InputState.h"

#include "platform/KeyEventTap.h"
#include "platform/linux/X11Connection.h"

#include "platform/linux/XcbReply.h"
#include "platform/linux/XcbXkb.h"
#include <xcb/xinput.h>

#include <memory>

namespace {

quint64 flagsFromMask(quint8 mask) {
    quint64 flags = 0;
    if (mask & XCB_MOD_MASK_LOCK)
        flags |= ModifierFlag::capsLock;
    if (mask & XCB_MOD_MASK_SHIFT)
        flags |= ModifierFlag::shift;
    if (mask & XCB_MOD_MASK_CONTROL)
        flags |= ModifierFlag::control;
    if (mask & XCB_MOD_MASK_1)
        flags |= ModifierFlag::option;
    if (mask & XCB_MOD_MASK_4)
        flags |= ModifierFlag::command;
    return flags;
}

} // namespace

X11InputState::X11InputState(X11Connection &connection)
    : m_connection(connection) {}

quint64 X11InputState::deviceModifierFlags(quint16 device) {
    xcb_connection_t *connection = m_connection.connection();
    XcbReply<xcb_xkb_get_state_reply_t> state(
        xcb_xkb_get_state_reply(connection, xcb_xkb_get_state(connection, device), nullptr));
    m_connection.afterRoundTrip();
    return state ? flagsFromMask(state->mods) : 0;
}

quint64 X11InputState::sessionModifierFlags() {
    if (!m_connection.ensureConnected() || !m_connection.hasXkb())
        return 0;
    return deviceModifierFlags(XCB_XKB_ID_USE_CORE_KBD);
}

quint64 X11InputState::physicalModifierFlags() {
    if (!m_connection.ensureConnected() || !m_connection.hasXkb() || !m_connection.hasXInput2())
        return 0;
    xcb_connection_t *connection = m_connection.connection();
    XcbReply<xcb_input_xi_query_device_reply_t> devices(xcb_input_xi_query_device_reply(
        connection, xcb_input_xi_query_device(connection, XCB_INPUT_DEVICE_ALL), nullptr));
    m_connection.afterRoundTrip();
    if (!devices)
        return 0;
    quint64 flags = 0;
    auto it = xcb_input_xi_query_device_infos_iterator(devices.get());
    for (; it.rem; xcb_input_xi_device_info_next(&it)) {
        if (it.data->type != XCB_INPUT_DEVICE_TYPE_SLAVE_KEYBOARD)
            continue;
        // The XTest keyboard carries synthetic keys only.
        const QByteArray name(xcb_input_xi_device_info_name(it.data),
                              xcb_input_xi_device_info_name_length(it.data));
        if (!name.contains("XTEST"))
            flags |= deviceModifierFlags(it.data->deviceid);
    }
    return flags;
}

bool X11InputState::canPostEvents() {
    return m_connection.ensureConnected() && m_connection.hasXTest();
}

bool X11InputState::isSecureEventInputEnabled() {
    return false;
}

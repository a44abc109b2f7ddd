// SPDX-License-Identifier: MIT
#include "platform/linux/X11FloatingWindows.h"
#include "platform/linux/X11Connection.h"
#include "platform/linux/XcbReply.h"

#include <memory>

namespace {

// EWMH: a desktop number of 0xFFFFFFFF shows the window on all desktops.
constexpr quint32 allDesktops = 0xFFFFFFFF;

} // namespace

X11FloatingWindows::X11FloatingWindows(X11Connection &connection)
    : m_connection(connection) {}

void X11FloatingWindows::makeFloating(quint64 window) {
    if (!m_connection.ensureConnected())
        return;
    xcb_connection_t *connection = m_connection.connection();
    // Set on the unmapped window, where EWMH lets a client write _NET_WM_STATE directly; the toolkit
    // adds its own states to these when it maps the window.
    const xcb_atom_t states[] = {
        m_connection.atom("_NET_WM_STATE_ABOVE"), m_connection.atom("_NET_WM_STATE_STICKY"),
        m_connection.atom("_NET_WM_STATE_SKIP_TASKBAR"), m_connection.atom("_NET_WM_STATE_SKIP_PAGER")};
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, xcb_window_t(window),
                        m_connection.atom("_NET_WM_STATE"), XCB_ATOM_ATOM, 32, std::size(states), states);
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, xcb_window_t(window),
                        m_connection.atom("_NET_WM_DESKTOP"), XCB_ATOM_CARDINAL, 32, 1, &allDesktops);
    m_connection.flush();
}

bool X11FloatingWindows::isCompositing() {
    if (!m_connection.ensureConnected())
        return false;
    xcb_connection_t *connection = m_connection.connection();
    // A compositing manager owns _NET_WM_CM_S<screen>; the platform layer uses the first screen.
    XcbReply<xcb_get_selection_owner_reply_t> reply(xcb_get_selection_owner_reply(
        connection, xcb_get_selection_owner(connection, m_connection.atom("_NET_WM_CM_S0")), nullptr));
    m_connection.afterRoundTrip();
    return reply && reply->owner != XCB_WINDOW_NONE;
}

quint64 X11FloatingWindows::activeWindow() {
    if (!m_connection.ensureConnected())
        return 0;
    xcb_connection_t *connection = m_connection.connection();
    XcbReply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        connection,
        xcb_get_property(connection, 0, m_connection.root(), m_connection.atom("_NET_ACTIVE_WINDOW"),
                         XCB_ATOM_WINDOW, 0, 1),
        nullptr));
    m_connection.afterRoundTrip();
    if (!reply || xcb_get_property_value_length(reply.get()) < int(sizeof(xcb_window_t)))
        return 0;
    return *static_cast<const xcb_window_t *>(xcb_get_property_value(reply.get()));
}

std::optional<QPoint> X11FloatingWindows::focusPoint() {
    if (!m_connection.ensureConnected())
        return std::nullopt;
    const quint64 window = activeWindow();
    const std::optional<QPoint> centre = window != 0 ? centreOf(window) : std::nullopt;
    return centre ? centre : pointer();
}

std::optional<QPoint> X11FloatingWindows::centreOf(quint64 window) {
    xcb_connection_t *connection = m_connection.connection();
    const xcb_get_geometry_cookie_t geometryCookie = xcb_get_geometry(connection, xcb_window_t(window));
    const xcb_translate_coordinates_cookie_t originCookie =
        xcb_translate_coordinates(connection, xcb_window_t(window), m_connection.root(), 0, 0);
    XcbReply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(connection, geometryCookie, nullptr));
    XcbReply<xcb_translate_coordinates_reply_t> origin(
        xcb_translate_coordinates_reply(connection, originCookie, nullptr));
    m_connection.afterRoundTrip();
    if (!geometry || !origin)
        return std::nullopt;
    return QPoint(origin->dst_x + geometry->width / 2, origin->dst_y + geometry->height / 2);
}

std::optional<QPoint> X11FloatingWindows::pointer() {
    xcb_connection_t *connection = m_connection.connection();
    XcbReply<xcb_query_pointer_reply_t> reply(
        xcb_query_pointer_reply(connection, xcb_query_pointer(connection, m_connection.root()), nullptr));
    m_connection.afterRoundTrip();
    if (!reply || !reply->same_screen)
        return std::nullopt;
    return QPoint(reply->root_x, reply->root_y);
}

void X11FloatingWindows::activate(quint64 window) {
    if (window == 0 || !m_connection.ensureConnected())
        return;
    // EWMH _NET_ACTIVE_WINDOW request with source 2 (a pager), which window managers honour without
    // focus-stealing prevention.
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = xcb_window_t(window);
    message.type = m_connection.atom("_NET_ACTIVE_WINDOW");
    message.data.data32[0] = 2;
    message.data.data32[1] = XCB_CURRENT_TIME;
    message.data.data32[2] = xcb_window_t(activeWindow());
    xcb_send_event(m_connection.connection(), 0, m_connection.root(),
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char *>(&message));
    m_connection.flush();
}

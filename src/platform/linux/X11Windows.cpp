// SPDX-License-Identifier: MIT
#include "platform/linux/X11Windows.h"

#include "platform/linux/X11Connection.h"
#include "platform/linux/XcbReply.h"

#include <xcb/res.h>

#include <memory>

namespace {

using PropertyReply = XcbReply<xcb_get_property_reply_t>;

// Asks for at most 4096 32-bit units of the property without deleting it. An error leaves the
// reply empty. Every blocking reply in this file is followed by afterRoundTrip on the connection.
PropertyReply property(X11Connection &x11, xcb_window_t window, xcb_atom_t name, xcb_atom_t type) {
    xcb_connection_t *connection = x11.connection();
    PropertyReply reply(xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, window, name, type, 0, 4096), nullptr));
    x11.afterRoundTrip();
    return reply;
}

// Only format-32 values are read, and the byte length is divided by 4. Two windows take 8 bytes
// and give 2 entries. A missing property, an error or an 8- or 16-bit format gives an empty list.
QList<quint32> cardinals(const PropertyReply &reply) {
    QList<quint32> values;
    if (!reply || reply->format != 32)
        return values;
    const auto *data = static_cast<const quint32 *>(xcb_get_property_value(reply.get()));
    const int count = xcb_get_property_value_length(reply.get()) / 4;
    for (int i = 0; i < count; ++i)
        values.append(data[i]);
    return values;
}

// Bounds each walk up the window tree, since every step costs a server round trip.
constexpr int maximumAncestors = 8;

} // namespace

X11Windows::X11Windows(X11Connection &connection)
    : m_connection(connection) {}

// Only the first value counts, and an empty or unreadable property gives none.
xcb_window_t X11Windows::activeWindow() {
    const QList<quint32> values = cardinals(property(
        m_connection, m_connection.root(), m_connection.atom("_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW));
    return values.isEmpty() ? xcb_window_t(XCB_WINDOW_NONE) : values.first();
}

xcb_window_t X11Windows::focusWindow() {
    xcb_connection_t *connection = m_connection.connection();
    XcbReply<xcb_get_input_focus_reply_t> reply(
        xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    m_connection.afterRoundTrip();
    // A focus on the root window is treated like PointerRoot, so callers never see the root as a
    // focused client window.
    if (!reply || reply->focus == XCB_INPUT_FOCUS_POINTER_ROOT || reply->focus == m_connection.root())
        return XCB_WINDOW_NONE;
    return reply->focus;
}

QList<xcb_window_t> X11Windows::windowList(const char *name) {
    return cardinals(property(m_connection, m_connection.root(), m_connection.atom(name), XCB_ATOM_WINDOW));
}

// The first X-Resource entry that carries the PID mask and at least 4 bytes wins. Without
// X-Resource, without a reply, or with no such entry, the client-set _NET_WM_PID is read instead.
qint64 X11Windows::processId(xcb_window_t window) {
    xcb_connection_t *connection = m_connection.connection();
    // X-Resource asks the server which local process owns the window, which a client cannot fake.
    if (m_connection.hasXRes()) {
        xcb_res_client_id_spec_t wanted{window, XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID};
        XcbReply<xcb_res_query_client_ids_reply_t> reply(xcb_res_query_client_ids_reply(
            connection, xcb_res_query_client_ids(connection, 1, &wanted), nullptr));
        m_connection.afterRoundTrip();
        if (reply) {
            auto it = xcb_res_query_client_ids_ids_iterator(reply.get());
            for (; it.rem; xcb_res_client_id_value_next(&it)) {
                if ((it.data->spec.mask & XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID) && it.data->length >= 4)
                    return *xcb_res_client_id_value_value(it.data);
            }
        }
    }
    const QList<quint32> pid =
        cardinals(property(m_connection, window, m_connection.atom("_NET_WM_PID"), XCB_ATOM_CARDINAL));
    // A window without _NET_WM_PID gives 0.
    return pid.isEmpty() ? 0 : pid.first();
}

bool X11Windows::focusBelongsTo(xcb_window_t focus, const RunningApplication &application) {
    if (focus == XCB_WINDOW_NONE)
        return false;
    // A processId of 0 or less never matches, so an application with neither a window nor a
    // process is never focused.
    if (application.window == 0)
        return application.processId > 0 && processId(focus) == application.processId;
    xcb_window_t window = focus;
    // The focus itself is tested first, then up to seven ancestors. A focus two levels below the
    // recorded window matches on the third pass. The walk stops early at a top-level window, whose
    // parent reads as none.
    for (int depth = 0; depth < maximumAncestors; ++depth) {
        if (window == application.window)
            return true;
        window = parent(window);
        if (window == XCB_WINDOW_NONE)
            return false;
    }
    return false;
}

xcb_window_t X11Windows::parent(xcb_window_t window) {
    xcb_connection_t *connection = m_connection.connection();
    XcbReply<xcb_query_tree_reply_t> tree(
        xcb_query_tree_reply(connection, xcb_query_tree(connection, window), nullptr));
    m_connection.afterRoundTrip();
    // Treating the root as no parent ends every ancestor walk at a top-level window. A failed
    // query, for example for a window that is gone, ends it too.
    if (!tree || tree->parent == tree->root)
        return XCB_WINDOW_NONE;
    return tree->parent;
}

QStringList X11Windows::windowClass(xcb_window_t window) {
    // The first window on the way up with a non-empty 8-bit WM_CLASS answers. If none of up to
    // eight windows has one, two empty strings come back.
    for (int depth = 0; depth < maximumAncestors && window != XCB_WINDOW_NONE; ++depth) {
        // WM_CLASS holds two NUL-terminated strings: the instance and the class name (ICCCM 4.1.2.5).
        const PropertyReply wmClass = property(m_connection, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING);
        if (wmClass && wmClass->format == 8 && xcb_get_property_value_length(wmClass.get()) > 0) {
            const QByteArray raw(static_cast<const char *>(xcb_get_property_value(wmClass.get())),
                                 xcb_get_property_value_length(wmClass.get()));
            QStringList names;
            // "xterm\0XTerm\0" splits into "xterm", "XTerm" and a trailing empty part, which
            // mid(0, 2) drops. A value holding only one string is padded with an empty class name.
            for (const QByteArray &part : raw.split('\0'))
                names.append(QString::fromLocal8Bit(part));
            while (names.size() < 2)
                names.append(QString());
            return names.mid(0, 2);
        }
        window = parent(window);
    }
    return {QString(), QString()};
}

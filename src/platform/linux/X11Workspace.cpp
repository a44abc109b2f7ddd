// SPDX-License-Identifier: MIT
#include "X11Workspace.h"

#include "PrivacySettingsOpener.h"

#include "X11Connection.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>
#include <xcb/res.h>

#include <cerrno>
#include <csignal>
#include <memory>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

struct FreeDeleter {
    void operator()(void *pointer) const { free(pointer); }
};
using PropertyReply = std::unique_ptr<xcb_get_property_reply_t, FreeDeleter>;

PropertyReply property(X11Connection &x11, xcb_window_t window, xcb_atom_t name, xcb_atom_t type) {
    xcb_connection_t *connection = x11.connection();
    PropertyReply reply(xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, window, name, type, 0, 4096), nullptr));
    x11.afterRoundTrip();
    return reply;
}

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

} // namespace

X11Workspace::X11Workspace(X11Connection &connection, PrivacySettingsOpener &privacySettings)
    : m_connection(connection)
    , m_privacySettings(privacySettings) {}

xcb_window_t X11Workspace::activeWindow() {
    const QList<quint32> values = cardinals(property(
        m_connection, m_connection.root(), m_connection.atom("_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW));
    return values.isEmpty() ? xcb_window_t(XCB_WINDOW_NONE) : values.first();
}

QList<xcb_window_t> X11Workspace::windowList(const char *name) {
    return cardinals(property(m_connection, m_connection.root(), m_connection.atom(name), XCB_ATOM_WINDOW));
}

qint64 X11Workspace::processId(xcb_window_t window) {
    xcb_connection_t *connection = m_connection.connection();
    // X-Resource asks the server which local process owns the window, which a client cannot fake.
    if (m_connection.hasXRes()) {
        xcb_res_client_id_spec_t wanted{window, XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID};
        std::unique_ptr<xcb_res_query_client_ids_reply_t, FreeDeleter> reply(xcb_res_query_client_ids_reply(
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
    return pid.isEmpty() ? 0 : pid.first();
}

std::optional<RunningApplication> X11Workspace::application(xcb_window_t window) {
    RunningApplication application;
    application.processId = processId(window);
    // WM_CLASS holds two NUL-terminated strings: the instance name and the class name (ICCCM 4.1.2.5).
    const PropertyReply wmClass = property(m_connection, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING);
    if (wmClass && wmClass->format == 8) {
        const QByteArray raw(static_cast<const char *>(xcb_get_property_value(wmClass.get())),
                             xcb_get_property_value_length(wmClass.get()));
        const QList<QByteArray> parts = raw.split('\0');
        const QString className = parts.size() > 1 ? QString::fromLocal8Bit(parts[1]) : QString();
        if (!className.isEmpty()) {
            application.bundleIdentifier = className;
            application.name = className;
        }
    }
    return application;
}

std::optional<RunningApplication> X11Workspace::frontmostApplication() {
    if (!m_connection.ensureConnected())
        return std::nullopt;
    const xcb_window_t window = activeWindow();
    if (window == XCB_WINDOW_NONE)
        return std::nullopt;
    return application(window);
}

bool X11Workspace::activate(const RunningApplication &target) {
    if (target.processId <= 0 || !m_connection.ensureConnected())
        return false;
    // The topmost window of the process: the stacking list runs from bottom to top.
    const QList<xcb_window_t> stacking = windowList("_NET_CLIENT_LIST_STACKING");
    xcb_window_t window = XCB_WINDOW_NONE;
    for (auto it = stacking.crbegin(); it != stacking.crend() && window == XCB_WINDOW_NONE; ++it) {
        if (processId(*it) == target.processId)
            window = *it;
    }
    if (window == XCB_WINDOW_NONE)
        return false;

    // EWMH _NET_ACTIVE_WINDOW request; source 2 says a pager asks, which window managers honour
    // without focus-stealing prevention.
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = m_connection.atom("_NET_ACTIVE_WINDOW");
    message.data.data32[0] = 2;
    message.data.data32[1] = XCB_CURRENT_TIME;
    message.data.data32[2] = activeWindow();
    xcb_send_event(m_connection.connection(), 0, m_connection.root(),
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char *>(&message));
    m_connection.flush();
    return true;
}

bool X11Workspace::isTerminated(const RunningApplication &application) {
    const pid_t pid = pid_t(application.processId);
    if (pid <= 0)
        return true;
    const long fd = syscall(SYS_pidfd_open, pid, 0);
    if (fd >= 0) {
        close(int(fd));
        return false;
    }
    if (errno == ESRCH)
        return true;
    // No pidfd (older kernel): signal 0 only checks that the process exists.
    return kill(pid, 0) != 0 && errno == ESRCH;
}

bool X11Workspace::openURL(const QUrl &url) {
    if (url.scheme() == u"x-apple.systempreferences")
        return m_privacySettings.openPrivacyPane(url);
    return QDesktopServices::openUrl(url);
}

void X11Workspace::revealFile(const QString &path) {
    QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).absolutePath()));
}

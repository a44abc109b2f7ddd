// SPDX-License-Identifier: MIT
#include "platform/linux/DesktopTrayHost.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QVariant>
#include <cstdlib>

namespace {

const QString watcherService = QStringLiteral("org.kde.StatusNotifierWatcher");

} // namespace

DesktopTrayHost::DesktopTrayHost() {
    int screen = 0;
    // A null display name makes xcb use $DISPLAY and write that display's default screen into
    // `screen`, which the selection name below is built from.
    m_connection = xcb_connect(nullptr, &screen);
    // xcb_connect returns a connection object even on failure, so it is still disconnected here; a
    // null m_connection then makes the destructor and hasXEmbedTray skip it.
    if (xcb_connection_has_error(m_connection)) {
        xcb_disconnect(m_connection);
        m_connection = nullptr;
    }
    // The system tray specification names the selection after the screen number.
    m_selection = "_NET_SYSTEM_TRAY_S" + QByteArray::number(screen);
}

DesktopTrayHost::~DesktopTrayHost() {
    if (m_connection)
        xcb_disconnect(m_connection);
}

bool DesktopTrayHost::isAvailable() {
    // The session-bus check runs first, so the X round trips happen only when no StatusNotifier
    // host answers.
    return hasStatusNotifierHost() || hasXEmbedTray();
}

bool DesktopTrayHost::hasStatusNotifierHost() const {
    const QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface()->isServiceRegistered(watcherService))
        return false;
    QDBusInterface watcher(watcherService, QStringLiteral("/StatusNotifierWatcher"), watcherService, bus);
    // A watcher with no registered host cannot show items; a property that cannot be read converts
    // to false.
    return watcher.property("IsStatusNotifierHostRegistered").toBool();
}

bool DesktopTrayHost::hasXEmbedTray() {
    if (!m_connection || xcb_connection_has_error(m_connection))
        return false;
    const xcb_intern_atom_cookie_t atomCookie =
        xcb_intern_atom(m_connection, 0, uint16_t(m_selection.size()), m_selection.constData());
    // xcb allocates the reply with malloc, so it is released with std::free below; a failed
    // request yields null and counts as no tray.
    xcb_intern_atom_reply_t *atom = xcb_intern_atom_reply(m_connection, atomCookie, nullptr);
    if (!atom)
        return false;
    const xcb_get_selection_owner_cookie_t ownerCookie = xcb_get_selection_owner(m_connection, atom->atom);
    std::free(atom);
    xcb_get_selection_owner_reply_t *owner =
        xcb_get_selection_owner_reply(m_connection, ownerCookie, nullptr);
    // XCB_NONE means no client currently owns the tray selection.
    const bool owned = owner && owner->owner != XCB_NONE;
    std::free(owner);
    return owned;
}

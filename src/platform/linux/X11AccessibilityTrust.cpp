// SPDX-License-Identifier: MIT
#include "X11AccessibilityTrust.h"

#include "X11Connection.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>

namespace {

void enableDesktopAccessibility() {
    QDBusMessage message = QDBusMessage::createMethodCall(
        QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Set"));
    message << QStringLiteral("org.a11y.Status") << QStringLiteral("IsEnabled")
            << QVariant::fromValue(QDBusVariant(true));
    // Fire and forget: the prompt never waits for the bus.
    QDBusConnection::sessionBus().call(message, QDBus::NoBlock);
}

} // namespace

X11AccessibilityTrust::X11AccessibilityTrust(X11Connection &connection)
    : m_connection(connection) {}

bool X11AccessibilityTrust::isTrusted(bool prompt) {
    if (prompt)
        enableDesktopAccessibility();
    return m_connection.ensureConnected() && m_connection.hasXInput2() && m_connection.hasXTest();
}

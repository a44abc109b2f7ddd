// SPDX-License-Identifier: MIT
#include "platform/linux/X11AccessibilityTrust.h"

#include "platform/linux/X11Connection.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcX11)

namespace {

const QString busService = QStringLiteral("org.a11y.Bus");
const QString busPath = QStringLiteral("/org/a11y/bus");
const QString propertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");
const QString statusInterface = QStringLiteral("org.a11y.Status");
const QString enabledProperty = QStringLiteral("IsEnabled");

// The one wait for the bus, at start, so that the first check already knows the switch.
constexpr int firstReadTimeoutMs = 2000;

QDBusMessage statusQuery() {
    QDBusMessage message =
        QDBusMessage::createMethodCall(busService, busPath, propertiesInterface, QStringLiteral("Get"));
    message << statusInterface << enabledProperty;
    return message;
}

bool isEnabledIn(const QDBusMessage &reply) {
    return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty() &&
           reply.arguments().constFirst().value<QDBusVariant>().variant().toBool();
}

bool isWaylandSession() {
    return qEnvironmentVariable("XDG_SESSION_TYPE") == u"wayland" ||
           qEnvironmentVariableIsSet("WAYLAND_DISPLAY");
}

} // namespace

X11AccessibilityTrust::X11AccessibilityTrust(X11Connection &connection, QObject *parent)
    : QObject(parent)
    , m_connection(connection)
    , m_wayland(isWaylandSession()) {
    QDBusConnection::sessionBus().connect(busService, busPath, propertiesInterface,
                                          QStringLiteral("PropertiesChanged"), this,
                                          SLOT(statusChanged(QString, QVariantMap, QStringList)));
    const QDBusMessage reply =
        QDBusConnection::sessionBus().call(statusQuery(), QDBus::Block, firstReadTimeoutMs);
    m_accessibilityEnabled = isEnabledIn(reply);
    // A bus that is slow to answer on a busy desktop still answers: its late answer counts.
    if (reply.type() != QDBusMessage::ReplyMessage)
        readStatus();
}

bool X11AccessibilityTrust::isTrusted(bool prompt) {
    if (m_wayland) {
        if (!m_waylandReported) {
            m_waylandReported = true;
            qCWarning(lcX11) << "This is a Wayland session, where global shortcuts and paste only reach X11 "
                                "windows; choose the X11 session at login";
        }
        return false;
    }
    if (prompt && !m_accessibilityEnabled) {
        QDBusMessage message =
            QDBusMessage::createMethodCall(busService, busPath, propertiesInterface, QStringLiteral("Set"));
        message << statusInterface << enabledProperty << QVariant::fromValue(QDBusVariant(true));
        QDBusConnection::sessionBus().call(message, QDBus::NoBlock);
    }
    return m_accessibilityEnabled && m_connection.ensureConnected() && m_connection.hasXInput2() &&
           m_connection.hasXTest();
}

void X11AccessibilityTrust::readStatus() {
    auto *watcher = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(statusQuery()), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *call) {
        m_accessibilityEnabled = isEnabledIn(call->reply());
        call->deleteLater();
    });
}

void X11AccessibilityTrust::statusChanged(const QString &interface, const QVariantMap &changed,
                                          const QStringList &invalidated) {
    if (interface != statusInterface)
        return;
    if (changed.contains(enabledProperty))
        m_accessibilityEnabled = changed.value(enabledProperty).toBool();
    else if (invalidated.contains(enabledProperty))
        readStatus();
}

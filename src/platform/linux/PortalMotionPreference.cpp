// SPDX-License-Identifier: MIT
#include "platform/linux/PortalMotionPreference.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>

namespace {

const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString settingsInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString interfaceGroup = QStringLiteral("org.gnome.desktop.interface");
const QString animationsKey = QStringLiteral("enable-animations");
// The portal may be started on demand; a desktop that does not answer quickly has none to offer.
constexpr int readTimeoutMs = 1000;

// Settings.Read answers a variant inside a variant; the change signal carries a single one.
QVariant unwrap(QVariant value) {
    // The loop lets both the doubly wrapped Read reply and the singly wrapped signal value end as
    // the plain value.
    while (value.canConvert<QDBusVariant>())
        value = value.value<QDBusVariant>().variant();
    return value;
}

} // namespace

PortalMotionPreference::PortalMotionPreference(QObject *parent)
    : QObject(parent) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    // Subscribing before the read means a change made while the read is pending still arrives
    // through the signal.
    bus.connect(portalService, portalPath, settingsInterface, QStringLiteral("SettingChanged"), this,
                SLOT(settingChanged(QString, QString, QDBusVariant)));
    QDBusMessage read =
        QDBusMessage::createMethodCall(portalService, portalPath, settingsInterface, QStringLiteral("Read"));
    read << interfaceGroup << animationsKey;
    // Blocks the constructor for at most one second; on a timeout or an error reply, the default
    // of no reduced motion stays.
    const QDBusMessage reply = bus.call(read, QDBus::Block, readTimeoutMs);
    if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty())
        apply(unwrap(reply.arguments().constFirst()));
}

void PortalMotionPreference::settingChanged(const QString &group, const QString &key,
                                            const QDBusVariant &value) {
    // Every portal setting change arrives here, and only this group and key are applied.
    if (group == interfaceGroup && key == animationsKey)
        apply(unwrap(value.variant()));
}

void PortalMotionPreference::apply(const QVariant &enableAnimations) {
    // A value of any other type, from a desktop publishing the key differently, leaves the current
    // preference unchanged.
    if (enableAnimations.typeId() == QMetaType::Bool)
        m_reduceMotion = !enableAnimations.toBool();
}

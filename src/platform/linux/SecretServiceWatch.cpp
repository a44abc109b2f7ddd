// SPDX-License-Identifier: MIT
#include "platform/linux/SecretServiceWatch.h"

#include <QDBusConnection>
#include <QDBusServiceWatcher>

namespace {

const QString secretService = QStringLiteral("org.freedesktop.secrets");

// The change signals of the Secret Service API, on any object path of the service.
struct Signal {
    const char *interface;
    const char *name;
};
constexpr Signal changeSignals[] = {
    {"org.freedesktop.Secret.Service", "CollectionCreated"},
    {"org.freedesktop.Secret.Service", "CollectionDeleted"},
    {"org.freedesktop.Secret.Service", "CollectionChanged"},
    {"org.freedesktop.Secret.Collection", "ItemCreated"},
    {"org.freedesktop.Secret.Collection", "ItemDeleted"},
    {"org.freedesktop.Secret.Collection", "ItemChanged"},
    {"org.freedesktop.DBus.Properties", "PropertiesChanged"},
};

} // namespace

SecretServiceWatch::SecretServiceWatch(std::function<void()> changed, QObject *parent)
    : QObject(parent)
    , m_changed(std::move(changed))
    , m_owner(new QDBusServiceWatcher(secretService, QDBusConnection::sessionBus(),
                                      QDBusServiceWatcher::WatchForOwnerChange, this)) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    m_watching = bus.isConnected();
    for (const Signal &signal : changeSignals)
        m_watching = m_watching && bus.connect(secretService, QString(), QLatin1String(signal.interface),
                                               QLatin1String(signal.name), this, SLOT(storeChanged()));
    connect(m_owner, &QDBusServiceWatcher::serviceOwnerChanged, this, &SecretServiceWatch::storeChanged);
}

void SecretServiceWatch::storeChanged() {
    m_changed();
}

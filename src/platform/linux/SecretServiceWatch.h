// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>
#include <functional>

class QDBusServiceWatcher;

// Tells when the Secret Service's items may have changed: any of its change signals (items created,
// deleted or changed, collections created, deleted or changed, property changes such as a collection
// being locked) and any change of the service's owner on the session bus (the keyring started, quit
// or was replaced). A reader that keeps the service's answers drops them then.
class SecretServiceWatch final : public QObject {
    Q_OBJECT

public:
    explicit SecretServiceWatch(std::function<void()> changed, QObject *parent = nullptr);
    Q_DISABLE_COPY_MOVE(SecretServiceWatch)

    // False when the session bus refused a subscription: then no change is reported and nothing read
    // from the service may be kept.
    bool isWatching() const { return m_watching; }

private slots:
    void storeChanged();

private:
    std::function<void()> m_changed;
    QDBusServiceWatcher *m_owner;
    bool m_watching = true;
};

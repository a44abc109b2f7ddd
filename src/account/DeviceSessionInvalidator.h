// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>
#include <QString>

class KeychainStore;

// Ends the local session when the server rejected the token that a request carried. Lives on the main
// thread; `invalidateDeviceSession` may be called from any thread, and the signal always arrives on
// the main thread.
class DeviceSessionInvalidator final : public QObject {
    Q_OBJECT

public:
    static inline const QString deviceSessionInvalidatedName =
        QStringLiteral("QuilloraDeviceSessionInvalidated");

    explicit DeviceSessionInvalidator(KeychainStore &store, QObject *parent = nullptr);
    Q_DISABLE_COPY_MOVE(DeviceSessionInvalidator)

    // Removes the stored session token when it is `token` and then announces it. A rejection of an
    // older token leaves a newer session alone.
    void invalidateDeviceSession(const QString &token);

signals:
    void deviceSessionInvalidated();

private:
    KeychainStore &m_store;
};

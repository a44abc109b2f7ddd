// SPDX-License-Identifier: MIT
#include "account/DeviceSessionInvalidator.h"

#include "account/KeychainStore.h"

#include <QThread>

DeviceSessionInvalidator::DeviceSessionInvalidator(KeychainStore &store, QObject *parent)
    : QObject(parent)
    , m_store(store) {}

void DeviceSessionInvalidator::invalidateDeviceSession(const QString &token) {
    const std::optional<QString> stored = m_store.keychainRead(KeychainStore::sessionTokenAccount);
    // No stored token, or a different one, means there is nothing to invalidate.
    if (!stored || *stored != token)
        return;
    m_store.keychainDelete(KeychainStore::sessionTokenAccount);
    // On this object's own thread the signal is emitted at once. From any other thread a queued
    // invocation delivers it through this object's event loop.
    if (QThread::currentThread() == thread())
        emit deviceSessionInvalidated();
    else
        QMetaObject::invokeMethod(this, &DeviceSessionInvalidator::deviceSessionInvalidated,
                                  Qt::QueuedConnection);
}

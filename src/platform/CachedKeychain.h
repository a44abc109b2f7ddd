// SPDX-License-Identifier: MIT
#pragma once

#include "platform/Keychain.h"

#include <QHash>
#include <QPair>
#include <QtGlobal>
#include <mutex>

// Keeps the last answer of each read until the store reports a change (`forget`), so that reads made
// every poll tick cost no round trip to the store. Only answers that say something are kept: a store
// that is locked or out of reach is asked again at every read. Writes go through and drop what was
// kept of their item. Safe to call from any thread, like the store it wraps.
class CachedKeychain final : public Keychain {
public:
    explicit CachedKeychain(Keychain &store);
    Q_DISABLE_COPY_MOVE(CachedKeychain)

    Lookup lookup(const QString &service, const QString &account) override;
    bool add(const QString &service, const QString &account, const QString &value) override;
    bool remove(const QString &service, const QString &account) override;
    bool unlock() override;
    void cancelUnlock() override;

    // The store changed, or may have: every item is read from it again.
    void forget();

private:
    using Item = QPair<QString, QString>;

    void forget(const Item &item);

    Keychain &m_store;
    std::mutex m_mutex;
    QHash<Item, Lookup> m_answers;
    // Rises with every change, so that an answer read while the store changed is not kept.
    quint64 m_generation = 0;
};

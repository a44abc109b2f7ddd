// SPDX-License-Identifier: MIT
#include "platform/CachedKeychain.h"

CachedKeychain::CachedKeychain(Keychain &store)
    : m_store(store) {}

Keychain::Lookup CachedKeychain::lookup(const QString &service, const QString &account) {
    const Item item{service, account};
    quint64 generation = 0;
    {
        const std::lock_guard lock(m_mutex);
        if (const auto kept = m_answers.constFind(item); kept != m_answers.cend())
            return *kept;
        generation = m_generation;
    }
    Lookup answer = m_store.lookup(service, account);
    if (answer.isUnavailable())
        return answer;
    const std::lock_guard lock(m_mutex);
    if (generation == m_generation)
        m_answers.insert(item, answer);
    return answer;
}

bool CachedKeychain::add(const QString &service, const QString &account, const QString &value) {
    forget({service, account});
    const bool added = m_store.add(service, account, value);
    forget({service, account});
    return added;
}

bool CachedKeychain::remove(const QString &service, const QString &account) {
    forget({service, account});
    const bool removed = m_store.remove(service, account);
    forget({service, account});
    return removed;
}

bool CachedKeychain::unlock() {
    const bool unlocked = m_store.unlock();
    forget();
    return unlocked;
}

void CachedKeychain::cancelUnlock() {
    m_store.cancelUnlock();
}

void CachedKeychain::forget() {
    const std::lock_guard lock(m_mutex);
    m_answers.clear();
    ++m_generation;
}

void CachedKeychain::forget(const Item &item) {
    const std::lock_guard lock(m_mutex);
    m_answers.remove(item);
    ++m_generation;
}

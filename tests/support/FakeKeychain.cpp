// SPDX-License-Identifier: MIT
#include "FakeKeychain.h"

Keychain::Lookup FakeKeychain::lookup(const QString &service, const QString &account) {
    const std::lock_guard lock(m_mutex);
    if (!usable())
        return Lookup::unavailable();
    const auto found = m_items.constFind({service, account});
    return found == m_items.cend() ? Lookup::absent() : Lookup::found(*found);
}

bool FakeKeychain::add(const QString &service, const QString &account, const QString &value) {
    const std::lock_guard lock(m_mutex);
    if (!usable() || m_refusesAdds)
        return false;
    m_items.insert({service, account}, value);
    return true;
}

bool FakeKeychain::remove(const QString &service, const QString &account) {
    const std::lock_guard lock(m_mutex);
    if (!usable())
        return false;
    m_items.remove({service, account});
    return true;
}

bool FakeKeychain::unlock() {
    std::unique_lock lock(m_mutex);
    ++m_unlockRequests;
    if (m_unreachable || m_unlockCancelled)
        return false;
    if (!m_locked)
        return true;
    m_unlockWaiting = true;
    m_unlockAnswer.reset();
    m_answered.wait(lock, [this] { return m_unlockAnswer.has_value() || m_unlockCancelled; });
    m_unlockWaiting = false;
    const bool unlocked = m_unlockAnswer.value_or(false);
    if (unlocked)
        m_locked = false;
    return unlocked;
}

void FakeKeychain::cancelUnlock() {
    {
        const std::lock_guard lock(m_mutex);
        m_unlockCancelled = true;
    }
    m_answered.notify_all();
}

std::optional<QString> FakeKeychain::read(const QString &service, const QString &account) {
    Lookup found = lookup(service, account);
    if (!found.isFound())
        return std::nullopt;
    return std::move(found.value);
}

void FakeKeychain::setUnreachable(bool unreachable) {
    const std::lock_guard lock(m_mutex);
    m_unreachable = unreachable;
}

void FakeKeychain::setLocked(bool locked) {
    const std::lock_guard lock(m_mutex);
    m_locked = locked;
}

void FakeKeychain::setRefusesAdds(bool refuses) {
    const std::lock_guard lock(m_mutex);
    m_refusesAdds = refuses;
}

bool FakeKeychain::contains(const QString &service, const QString &account) const {
    const std::lock_guard lock(m_mutex);
    return m_items.contains({service, account});
}

int FakeKeychain::unlockRequests() const {
    const std::lock_guard lock(m_mutex);
    return m_unlockRequests;
}

bool FakeKeychain::unlockWaiting() const {
    const std::lock_guard lock(m_mutex);
    return m_unlockWaiting;
}

void FakeKeychain::answerUnlock(bool unlocked) {
    {
        const std::lock_guard lock(m_mutex);
        if (!m_unlockWaiting)
            return;
        m_unlockAnswer = unlocked;
    }
    m_answered.notify_all();
}

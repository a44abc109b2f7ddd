// SPDX-License-Identifier: MIT
#include "FakeKeychain.h"

std::optional<QString> FakeKeychain::read(const QString &service, const QString &account) {
    const QMutexLocker lock(&m_mutex);
    const auto found = m_items.constFind({service, account});
    if (m_unreachable || found == m_items.cend())
        return std::nullopt;
    return *found;
}

bool FakeKeychain::add(const QString &service, const QString &account, const QString &value) {
    const QMutexLocker lock(&m_mutex);
    if (m_unreachable || m_refusesAdds)
        return false;
    m_items.insert({service, account}, value);
    return true;
}

void FakeKeychain::remove(const QString &service, const QString &account) {
    const QMutexLocker lock(&m_mutex);
    if (!m_unreachable)
        m_items.remove({service, account});
}

void FakeKeychain::setUnreachable(bool unreachable) {
    const QMutexLocker lock(&m_mutex);
    m_unreachable = unreachable;
}

void FakeKeychain::setRefusesAdds(bool refuses) {
    const QMutexLocker lock(&m_mutex);
    m_refusesAdds = refuses;
}

bool FakeKeychain::contains(const QString &service, const QString &account) const {
    const QMutexLocker lock(&m_mutex);
    return m_items.contains({service, account});
}

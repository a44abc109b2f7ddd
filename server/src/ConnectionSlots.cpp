// SPDX-License-Identifier: MIT
#include "ConnectionSlots.h"

#include "ClientAddress.h"

ConnectionSlots::ConnectionSlots(std::size_t perAddress, std::size_t total)
    : m_perAddress(perAddress)
    , m_total(total) {}

// The total limit binds even exempt callers; exemption skips only the per-address check.
bool ConnectionSlots::take(const std::string &address, bool exempt) {
    const std::lock_guard lock(m_mutex);
    if (m_open >= m_total)
        return false;
    std::size_t &count = m_byAddress[ClientAddress::group(address)];
    if (!exempt && count >= m_perAddress)
        return false;
    ++count;
    ++m_open;
    return true;
}

void ConnectionSlots::release(const std::string &address) {
    const std::lock_guard lock(m_mutex);
    // An unknown group returns without touching m_open; an entry that reaches zero is erased, so
    // the map holds only groups with open connections.
    const auto entry = m_byAddress.find(ClientAddress::group(address));
    if (entry == m_byAddress.end())
        return;
    --m_open;
    if (--entry->second == 0)
        m_byAddress.erase(entry);
}

bool ConnectionSlots::crowded() const {
    const std::lock_guard lock(m_mutex);
    // Integer form of three quarters: with 100 slots, crowded from 75 open.
    return m_open * 4 >= m_total * 3;
}

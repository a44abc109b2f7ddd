// SPDX-License-Identifier: MIT
#include "OpenConnections.h"

#include <vector>

OpenConnections::OpenConnections(std::function<void()> drained)
    : m_drained(std::move(drained)) {}

std::uint64_t OpenConnections::add(EndWait endWait) {
    const std::lock_guard lock(m_mutex);
    // After a stop nothing is registered and 0 comes back; tickets count up from 1, so 0 is never
    // a real ticket.
    if (m_stopping)
        return 0;
    m_open.emplace(++m_lastTicket, std::move(endWait));
    return m_lastTicket;
}

void OpenConnections::remove(std::uint64_t ticket) {
    {
        const std::lock_guard lock(m_mutex);
        // Only the removal that empties the map after a stop calls `drained`; an unknown ticket, 0
        // included, does nothing.
        if (m_open.erase(ticket) == 0 || !m_stopping || !m_open.empty())
            return;
    }
    // Called outside the lock, so the callback may use this object again.
    m_drained();
}

void OpenConnections::stop() {
    std::vector<EndWait> waits;
    {
        const std::lock_guard lock(m_mutex);
        if (m_stopping)
            return;
        m_stopping = true;
        // The waits are copied out and called after the lock is released, since ending a wait may
        // lead to `remove`, which takes the same mutex.
        for (const auto &[ticket, endWait] : m_open)
            waits.push_back(endWait);
    }
    // With nothing open, `stop` itself reports the drain.
    if (waits.empty())
        m_drained();
    for (const EndWait &endWait : waits)
        endWait();
}

// SPDX-License-Identifier: MIT
#include "OutsideCalls.h"

#include "ApiError.h"

OutsideCalls::Hold::Hold(OutsideCalls &calls, std::string account)
    : m_calls(calls)
    , m_account(std::move(account)) {}

// Gives back the account's slot when the call's Hold goes.
OutsideCalls::Hold::~Hold() {
    m_calls.leave(m_account);
}

OutsideCalls::OutsideCalls(std::size_t perAccount)
    : m_perAccount(perAccount) {}

OutsideCalls::Hold OutsideCalls::enter(const std::string &account) {
    {
        const std::lock_guard lock(m_mutex);
        std::size_t &running = m_running[account];
        if (running >= m_perAccount)
            throw ApiError(429, "rate_limited",
                           "Too many requests at once. Please wait for the earlier ones to finish.");
        // Counted under the lock before the Hold exists, so simultaneous calls cannot both take
        // the last slot.
        ++running;
    }
    // Hold can be neither copied nor moved; returning it straight from its construction relies on
    // C++17 guaranteed elision, so exactly one destructor, and one `leave`, runs per entry.
    return Hold(*this, account);
}

void OutsideCalls::leave(const std::string &account) {
    const std::lock_guard lock(m_mutex);
    const auto entry = m_running.find(account);
    // An account whose count reaches zero is erased, so the map holds only accounts with calls
    // running.
    if (entry != m_running.end() && --entry->second == 0)
        m_running.erase(entry);
}

// SPDX-License-Identifier: MIT
#pragma once

#include <chrono>
#include <stdexcept>
#include <string>

// A failed statement. Retryable failures (lock contention, serialization) may succeed when the
// whole transaction runs again. A lost connection leaves unknown whether the statement took effect.
// A database that did not answer in time, or could not be connected to, is away for the requests it
// holds, not broken: it may well be back in a moment.
class DatabaseError final : public std::runtime_error {
public:
    DatabaseError(const std::string &what, bool retryable, bool connectionLost = false)
        : std::runtime_error(what)
        , m_retryable(retryable)
        , m_connectionLost(connectionLost) {}

    static DatabaseError away(const std::string &what) {
        DatabaseError error(what, false);
        error.m_away = true;
        return error;
    }
    // Away because `database-timeout-seconds` (`timeout`) ran out.
    static DatabaseError outOfTime(const std::string &what, std::chrono::seconds timeout) {
        return away(what + " (database-timeout-seconds " + std::to_string(timeout.count()) + ")");
    }

    bool retryable() const { return m_retryable; }
    bool connectionLost() const { return m_connectionLost; }
    bool isAway() const { return m_away; }

private:
    bool m_retryable;
    bool m_connectionLost;
    bool m_away = false;
};

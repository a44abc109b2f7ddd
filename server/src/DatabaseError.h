// SPDX-License-Identifier: MIT
#pragma once

#include <stdexcept>
#include <string>

// A failed statement. Retryable failures (lock contention, serialization) may succeed when the
// whole transaction runs again. A lost connection leaves unknown whether the statement took effect.
class DatabaseError final : public std::runtime_error {
public:
    DatabaseError(const std::string &what, bool retryable, bool connectionLost = false)
        : std::runtime_error(what)
        , m_retryable(retryable)
        , m_connectionLost(connectionLost) {}

    bool retryable() const { return m_retryable; }
    bool connectionLost() const { return m_connectionLost; }

private:
    bool m_retryable;
    bool m_connectionLost;
};

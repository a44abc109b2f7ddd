// SPDX-License-Identifier: MIT
#pragma once

#include <stdexcept>
#include <string>

// A failed statement. Retryable failures (lock contention, serialization) may succeed when the
// whole transaction runs again.
class DatabaseError final : public std::runtime_error {
public:
    DatabaseError(const std::string &what, bool retryable)
        : std::runtime_error(what)
        , m_retryable(retryable) {}

    bool retryable() const { return m_retryable; }

private:
    bool m_retryable;
};

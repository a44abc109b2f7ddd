// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class ConnectionPool;

// Sliding-window request limits kept in the database, so that several server instances sharing
// one PostgreSQL count together.
class RateLimiter final {
public:
    struct Rule {
        std::string bucket;
        std::int64_t limit;
    };

    RateLimiter(ConnectionPool &pool, std::int64_t windowSeconds);

    // Counts one request against every rule, or none when any rule is exhausted: then throws a 429
    // ApiError that says when to try again.
    void take(const std::vector<Rule> &rules, std::int64_t now) const;

private:
    ConnectionPool &m_pool;
    std::int64_t m_window;
};

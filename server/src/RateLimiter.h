// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class ApiError;
class ConnectionPool;
class Database;

// Sliding-window request limits kept in the database, so that several server instances sharing
// one PostgreSQL count together.
class RateLimiter final {
public:
    struct Rule {
        std::string bucket;
        std::int64_t limit;
    };

    RateLimiter(ConnectionPool &pool, std::int64_t windowSeconds);

    std::int64_t windowSeconds() const { return m_window; }

    // Counts one request against every rule, or none when any rule is exhausted: then throws a 429
    // ApiError that says when to try again. A refused request writes no row.
    void take(const std::vector<Rule> &rules, std::int64_t now) const;

    // The 429 refusal that asks to come back after `seconds`.
    static ApiError refusal(std::int64_t seconds);

private:
    // Seconds until the bucket has room again; 0 when it has room now.
    std::int64_t wait(Database &db, const Rule &rule, std::int64_t now) const;

    ConnectionPool &m_pool;
    std::int64_t m_window;
};

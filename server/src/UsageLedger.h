// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <optional>
#include <string>

class ConnectionPool;

// Reported dictation sessions, each kept once per account and activity identifier, and the word
// counters of every account (in total and per calendar month).
class UsageLedger final {
public:
    struct Activity {
        std::string id; // upper case
        std::string occurredAt;
        std::string month; // "2026-07", in the zone of occurredAt
        std::string platform;
        std::string mode;
        std::string appVersion;
        std::optional<std::int64_t> audioMs;
        std::optional<std::int64_t> processingMs;
        std::string outcome;
    };
    struct Counters {
        std::int64_t total = 0;
        std::int64_t monthly = 0;
    };

    explicit UsageLedger(ConnectionPool &pool);

    // Stores the activity unless the account reported it before; `countWords` adds `words` to the
    // total and the activity's month then. Returns the total and the words of `presentMonth` after
    // the report.
    Counters record(const std::string &accountId, const Activity &activity, std::int64_t words,
                    bool countWords, std::int64_t now, const std::string &presentMonth) const;

private:
    ConnectionPool &m_pool;
};

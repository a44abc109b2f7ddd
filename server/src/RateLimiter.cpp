// SPDX-License-Identifier: MIT
#include "RateLimiter.h"

#include "ApiError.h"
#include "ConnectionPool.h"
#include "Database.h"

#include <algorithm>

RateLimiter::RateLimiter(ConnectionPool &pool, std::int64_t windowSeconds)
    : m_pool(pool)
    , m_window(windowSeconds) {}

ApiError RateLimiter::refusal(std::int64_t seconds) {
    const std::int64_t minutes = std::max<std::int64_t>(1, (seconds + 59) / 60);
    return ApiError(429, "rate_limited",
                    "Too many requests. Please try again in " + std::to_string(minutes) +
                        (minutes == 1 ? " minute." : " minutes."));
}

std::int64_t RateLimiter::wait(Database &db, const Rule &rule, std::int64_t now) const {
    const auto row = db.execute("SELECT COUNT(*), MIN(at) FROM rate_events WHERE bucket = $1 AND at > $2",
                                {rule.bucket, now - m_window})
                         .rows.at(0);
    if (std::stoll(row[0].value_or("0")) < rule.limit)
        return 0;
    return std::max<std::int64_t>(1, std::stoll(row[1].value_or("0")) + m_window - now);
}

void RateLimiter::take(const std::vector<Rule> &rules, std::int64_t now) const {
    std::int64_t retryAfter = 0;
    m_pool.transaction([&](Database &db) {
        retryAfter = 0;
        std::vector<const Rule *> unseen;
        for (const Rule &rule : rules) {
            // Touching the bucket's row locks it: requests of one bucket are counted one after another.
            if (db.execute("UPDATE rate_buckets SET touched_at = $2 WHERE bucket = $1", {rule.bucket, now})
                    .affected == 0)
                unseen.push_back(&rule);
            else
                retryAfter = std::max(retryAfter, wait(db, rule, now));
        }
        if (retryAfter > 0)
            return;
        for (const Rule *rule : unseen) {
            db.execute(
                "INSERT INTO rate_buckets (bucket, touched_at) VALUES ($1, $2) ON CONFLICT (bucket) DO "
                "UPDATE SET touched_at = excluded.touched_at",
                {rule->bucket, now});
            // Another request may have made the row in the meantime.
            retryAfter = std::max(retryAfter, wait(db, *rule, now));
        }
        if (retryAfter > 0)
            return;
        for (const Rule &rule : rules)
            db.execute("INSERT INTO rate_events (bucket, at) VALUES ($1, $2)", {rule.bucket, now});
    });
    if (retryAfter > 0)
        throw refusal(retryAfter);
}

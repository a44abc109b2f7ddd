// SPDX-License-Identifier: MIT
#include "RateLimiter.h"

#include "ApiError.h"
#include "ConnectionPool.h"
#include "Database.h"

#include <algorithm>

namespace {

std::string tryAgainMessage(std::int64_t seconds) {
    const std::int64_t minutes = std::max<std::int64_t>(1, (seconds + 59) / 60);
    return "Too many requests. Please try again in " + std::to_string(minutes) +
           (minutes == 1 ? " minute." : " minutes.");
}

} // namespace

RateLimiter::RateLimiter(ConnectionPool &pool, std::int64_t windowSeconds)
    : m_pool(pool)
    , m_window(windowSeconds) {}

void RateLimiter::take(const std::vector<Rule> &rules, std::int64_t now) const {
    std::int64_t retryAfter = 0;
    m_pool.transaction([&](Database &db) {
        retryAfter = 0;
        for (const Rule &rule : rules) {
            // Touching the bucket row serialises requests of one bucket across connections.
            db.execute(
                "INSERT INTO rate_buckets (bucket, touched_at) VALUES ($1, $2) ON CONFLICT (bucket) DO "
                "UPDATE SET touched_at = excluded.touched_at",
                {rule.bucket, now});
            db.execute("DELETE FROM rate_events WHERE bucket = $1 AND at <= $2",
                       {rule.bucket, now - m_window});
            const auto row =
                db.execute("SELECT COUNT(*), MIN(at) FROM rate_events WHERE bucket = $1", {rule.bucket})
                    .rows.at(0);
            if (std::stoll(row[0].value_or("0")) >= rule.limit)
                retryAfter =
                    std::max<std::int64_t>(retryAfter, std::stoll(row[1].value_or("0")) + m_window - now);
        }
        if (retryAfter > 0)
            return;
        for (const Rule &rule : rules)
            db.execute("INSERT INTO rate_events (bucket, at) VALUES ($1, $2)", {rule.bucket, now});
    });
    if (retryAfter > 0)
        throw ApiError(429, "rate_limited", tryAgainMessage(retryAfter));
}

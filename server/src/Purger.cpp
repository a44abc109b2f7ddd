// SPDX-License-Identifier: MIT
#include "Purger.h"

#include "ConnectionPool.h"
#include "Database.h"
#include "LoginCodes.h"
#include "WallClock.h"

#include <chrono>
#include <iostream>
#include <limits>
#include <string>

namespace {

struct Expiry {
    const char *table;
    // What names a row (rate_events has no key: a pair may stand for several rows, all due alike).
    const char *key;
    const char *due;
    SqlParams params;
};

// Enough rounds to keep up with a busy server, few enough that one pass ends.
constexpr int kBatchesPerPass = 100;

} // namespace

Purger::Purger(ConnectionPool &pool, const WallClock &clock, std::int64_t rateWindowSeconds)
    : m_pool(pool)
    , m_clock(clock)
    , m_rateWindow(rateWindowSeconds) {}

Purger::~Purger() {
    stop();
}

void Purger::start() {
    m_thread = std::thread([this] { loop(); });
}

void Purger::stop() {
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

void Purger::loop() {
    std::int64_t last = std::numeric_limits<std::int64_t>::min();
    std::unique_lock lock(m_mutex);
    while (!m_stopping) {
        // The clock may be moved (tests), so it is looked at every second rather than slept on.
        const std::int64_t now = m_clock.now();
        if (last == std::numeric_limits<std::int64_t>::min() || now - last >= intervalSeconds) {
            last = now;
            lock.unlock();
            purge(now);
            lock.lock();
        }
        m_wake.wait_for(lock, std::chrono::seconds(1), [this] { return m_stopping; });
    }
}

void Purger::purge(std::int64_t now) {
    const Expiry expiries[] = {
        {"rate_events", "bucket, at", "at <= $1", {now - m_rateWindow}},
        {"rate_buckets", "bucket", "touched_at <= $1", {now - m_rateWindow}},
        {"login_codes",
         "email",
         "expires_at <= $1 OR failed_attempts >= $2",
         {now, std::int64_t(LoginCodes::maxTries)}},
        {"code_failures",
         "email",
         "window_start <= $1 AND next_try_at <= $2",
         {now - LoginCodes::failureWindowSeconds, now}},
    };
    for (const Expiry &expiry : expiries) {
        // The condition is checked again outside the batch, so that a row refreshed meanwhile stays.
        const std::string sql = std::string("DELETE FROM ") + expiry.table + " WHERE (" + expiry.due +
                                ") AND (" + expiry.key + ") IN (SELECT " + expiry.key + " FROM " +
                                expiry.table + " WHERE " + expiry.due + " LIMIT " +
                                std::to_string(batchRows) + ")";
        try {
            for (int batch = 0; batch < kBatchesPerPass; ++batch) {
                std::int64_t deleted = 0;
                m_pool.transaction([&](Database &db) { deleted = db.execute(sql, expiry.params).affected; });
                if (deleted < batchRows)
                    break;
            }
        } catch (const std::exception &failure) {
            const std::string what = failure.what();
            std::cerr << "error: purge " << expiry.table << ": " << what.substr(0, what.find('\n'))
                      << std::endl;
        }
    }
}

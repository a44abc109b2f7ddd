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
    // Whether a row may be refreshed after the batch chose it, so that the condition is checked again
    // on deletion. Rate events never change; checking again there makes SQLite scan every expired row
    // of each chosen bucket.
    bool refreshed;
};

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

bool Purger::pause(std::chrono::steady_clock::duration batch) {
    std::unique_lock lock(m_mutex);
    return !m_wake.wait_for(lock, batch, [this] { return m_stopping; });
}

void Purger::purge(std::int64_t now) {
    const Expiry expiries[] = {
        {"rate_events", "bucket, at", "at <= $1", {now - m_rateWindow}, false},
        {"rate_buckets", "bucket", "touched_at <= $1", {now - m_rateWindow}, true},
        {"login_codes",
         "email",
         "expires_at <= $1 OR failed_attempts >= $2",
         {now, std::int64_t(LoginCodes::maxTries)},
         true},
        {"code_failures",
         "email",
         "window_start <= $1 AND next_try_at <= $2",
         {now - LoginCodes::failureWindowSeconds, now},
         true},
    };
    for (const Expiry &expiry : expiries) {
        const std::string recheck = expiry.refreshed ? std::string("(") + expiry.due + ") AND " : "";
        const std::string sql = std::string("DELETE FROM ") + expiry.table + " WHERE " + recheck + "(" +
                                expiry.key + ") IN (SELECT " + expiry.key + " FROM " + expiry.table +
                                " WHERE " + expiry.due + " LIMIT " + std::to_string(batchRows) + ")";
        try {
            // However many rows the requests since the last pass left, all expired ones go.
            for (std::int64_t deleted = batchRows; deleted >= batchRows;) {
                const auto start = std::chrono::steady_clock::now();
                m_pool.transaction([&](Database &db) { deleted = db.execute(sql, expiry.params).affected; });
                if (deleted >= batchRows && !pause(std::chrono::steady_clock::now() - start))
                    return;
            }
        } catch (const std::exception &failure) {
            const std::string what = failure.what();
            std::cerr << "error: purge " << expiry.table << ": " << what.substr(0, what.find('\n'))
                      << std::endl;
        }
    }
}

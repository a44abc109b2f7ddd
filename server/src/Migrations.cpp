// SPDX-License-Identifier: MIT
#include "Migrations.h"

#include "ConnectionPool.h"
#include "Database.h"
#include "StopDuringStart.h"

#include <algorithm>
#include <chrono>
#include <iostream>
#include <string>
#include <vector>

namespace {

// Column types both SQLite and PostgreSQL understand alike. Times are Unix seconds.
const std::vector<std::vector<std::string>> kSteps = {
    // 1: identity
    {
        "CREATE TABLE accounts ("
        " id TEXT PRIMARY KEY,"
        " email TEXT NOT NULL UNIQUE,"
        " google_subject TEXT UNIQUE,"
        " disabled INTEGER NOT NULL DEFAULT 0,"
        " created_at BIGINT NOT NULL,"
        " consent_version TEXT,"
        " consent_at BIGINT)",
        "CREATE TABLE login_codes ("
        " email TEXT PRIMARY KEY,"
        " code_hash TEXT NOT NULL,"
        " expires_at BIGINT NOT NULL,"
        " failed_attempts INTEGER NOT NULL DEFAULT 0)",
        "CREATE TABLE sessions ("
        " id TEXT PRIMARY KEY,"
        " account_id TEXT NOT NULL REFERENCES accounts(id),"
        " device_id TEXT NOT NULL,"
        " device_platform TEXT NOT NULL,"
        " device_name TEXT NOT NULL,"
        " created_at BIGINT NOT NULL,"
        " last_seen BIGINT NOT NULL,"
        " revoked_at BIGINT)",
        "CREATE INDEX sessions_by_platform ON sessions (account_id, device_platform)",
        "CREATE TABLE rate_buckets (bucket TEXT PRIMARY KEY, touched_at BIGINT NOT NULL)",
        "CREATE TABLE rate_events (bucket TEXT NOT NULL, at BIGINT NOT NULL)",
        "CREATE INDEX rate_events_by_bucket ON rate_events (bucket, at)",
    },
    // 2: usage
    {
        "CREATE TABLE activities ("
        " account_id TEXT NOT NULL REFERENCES accounts(id),"
        " activity_id TEXT NOT NULL,"
        " words BIGINT NOT NULL,"
        " counted INTEGER NOT NULL,"
        " occurred_at TEXT NOT NULL,"
        " month TEXT NOT NULL,"
        " platform TEXT NOT NULL,"
        " mode TEXT NOT NULL,"
        " app_version TEXT NOT NULL,"
        " audio_ms BIGINT,"
        " processing_ms BIGINT,"
        " outcome TEXT NOT NULL,"
        " received_at BIGINT NOT NULL,"
        " PRIMARY KEY (account_id, activity_id))",
        "CREATE TABLE word_totals (account_id TEXT PRIMARY KEY REFERENCES accounts(id), total BIGINT NOT "
        "NULL)",
        "CREATE TABLE word_months ("
        " account_id TEXT NOT NULL REFERENCES accounts(id),"
        " month TEXT NOT NULL,"
        " words BIGINT NOT NULL,"
        " PRIMARY KEY (account_id, month))",
    },
    // 3: failed code tries per address over a day, and indexes for purging expired rows
    {
        "CREATE TABLE code_failures ("
        " email TEXT PRIMARY KEY,"
        " failures INTEGER NOT NULL,"
        " window_start BIGINT NOT NULL,"
        " next_try_at BIGINT NOT NULL)",
        "CREATE INDEX code_failures_by_window ON code_failures (window_start)",
        "CREATE INDEX login_codes_by_expiry ON login_codes (expires_at)",
        "CREATE INDEX rate_buckets_by_touch ON rate_buckets (touched_at)",
        "CREATE INDEX rate_events_by_time ON rate_events (at)",
    },
};

// What a statement does, for the log: its text before the column list.
std::string headline(const std::string &statement) {
    // Cuts at the first " (": "CREATE TABLE accounts ( id ..." logs as "CREATE TABLE accounts"; a
    // statement without " (" is logged whole.
    return statement.substr(0, statement.find(" ("));
}

} // namespace

void Migrations::apply(ConnectionPool &pool, std::int64_t now, StopDuringStart &stop) {
    // Started before the transaction, so the logged duration includes waiting for a connection and
    // any lock.
    const auto start = std::chrono::steady_clock::now();
    std::int64_t applied = 0;
    // Without the bound of a request: a step may rewrite a large table.
    pool.unboundedTransaction([now, &applied, &stop](Database &db) {
        // While this watch lives, a stop can end the running statement through the connection's
        // canceller, which fails the transaction so that none of it is committed.
        const StopDuringStart::Watch watch(stop, db.canceller());
        // Runs before the schema is read; for PostgreSQL it lifts the statement timeout and takes
        // a transaction-scoped lock, so two servers starting together migrate one after the other.
        db.startMigration();
        // Created if absent, so a new database reads no rows and starts from step 1.
        db.execute(
            "CREATE TABLE IF NOT EXISTS schema_migrations (version INTEGER PRIMARY KEY, applied_at BIGINT "
            "NOT NULL)");
        const auto rows = db.execute("SELECT version FROM schema_migrations").rows;
        // Set here from this run's rows alone, not from the value it held before the body ran.
        applied = 0;
        // The highest recorded version, not a count of rows: versions are taken to run from 1
        // upward without gaps; a null version reads as 0.
        for (const auto &row : rows)
            applied = std::max<std::int64_t>(applied, std::stoll(row[0].value_or("0")));
        // Step index is version minus one: with version 1 recorded, the loop starts at index 1 and
        // applies steps 2 and 3; a database at or past the last step runs nothing.
        for (std::size_t step = static_cast<std::size_t>(applied); step < kSteps.size(); ++step) {
            for (const std::string &statement : kSteps[step]) {
                // Logged before the statement runs, so a failing or slow statement is the last
                // line shown, as in "database migration 3 of 3: CREATE INDEX
                // code_failures_by_window ON code_failures".
                std::cerr << "database migration " << step + 1 << " of " << kSteps.size() << ": "
                          << headline(statement) << std::endl;
                db.execute(statement);
            }
            // Recorded inside the same transaction, so a step's statements and its record commit
            // or roll back together.
            db.execute("INSERT INTO schema_migrations (version, applied_at) VALUES ($1, $2)",
                       {static_cast<std::int64_t>(step + 1), now});
        }
    });
    // `applied` still holds the starting version, since the loop does not update it; when nothing
    // was applied nothing is logged.
    if (applied < static_cast<std::int64_t>(kSteps.size())) {
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        std::cerr << "database schema migrated from step " << applied << " to " << kSteps.size() << " in "
                  << took.count() << " s" << std::endl;
    }
}

// SPDX-License-Identifier: MIT
#pragma once

#include "Database.h"

#include <map>
#include <mutex>

struct sqlite3;
struct sqlite3_stmt;

// SQLite in WAL mode with foreign keys on; statements are prepared once per connection and reused.
// Write transactions of one process queue on `writers` instead of spinning in SQLite's busy handler;
// a write lock held by another process (a backup, the sqlite3 shell, a second instance) is waited for
// in the busy handler. Both waits end at the deadline, and the statement fails as out of time
// (`timeout`, database-timeout-seconds, names it).
class SqliteDatabase final : public Database {
public:
    SqliteDatabase(const std::string &path, std::timed_mutex &writers, std::chrono::seconds timeout,
                   std::chrono::steady_clock::time_point deadline);
    ~SqliteDatabase() override;
    SqliteDatabase(const SqliteDatabase &) = delete;
    SqliteDatabase &operator=(const SqliteDatabase &) = delete;

    SqlResult execute(const std::string &sql, const SqlParams &params = {}) override;
    void begin() override;
    void commit() override;
    void rollback() override;
    void setDeadline(std::chrono::steady_clock::time_point deadline) override;
    void startMigration() override {}
    bool usable() const override { return true; }

private:
    sqlite3_stmt *prepared(const std::string &sql);
    [[noreturn]] void fail(int code, const std::string &context) const;
    // SQLite's busy handler: whether to try again after a pause, until the deadline.
    static int waitForWriter(void *self, int tries);

    sqlite3 *m_db = nullptr;
    std::unique_lock<std::timed_mutex> m_writing;
    std::chrono::seconds m_timeout;
    std::chrono::steady_clock::time_point m_deadline;
    std::map<std::string, sqlite3_stmt *> m_statements;
};

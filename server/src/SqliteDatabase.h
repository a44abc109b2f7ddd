// SPDX-License-Identifier: MIT
#pragma once

#include "Database.h"

#include <map>
#include <mutex>

struct sqlite3;
struct sqlite3_stmt;

// SQLite in WAL mode with a busy timeout and foreign keys on; statements are prepared once per
// connection and reused. Write transactions of one process queue on `writers` instead of spinning
// in SQLite's busy handler; other processes still meet the busy timeout.
class SqliteDatabase final : public Database {
public:
    SqliteDatabase(const std::string &path, std::mutex &writers);
    ~SqliteDatabase() override;
    SqliteDatabase(const SqliteDatabase &) = delete;
    SqliteDatabase &operator=(const SqliteDatabase &) = delete;

    SqlResult execute(const std::string &sql, const SqlParams &params = {}) override;
    void begin() override;
    void commit() override;
    void rollback() override;
    // Statements wait for other writers through the busy timeout instead.
    void setDeadline(std::chrono::steady_clock::time_point) override {}
    void startMigration() override {}
    bool usable() const override { return true; }

private:
    sqlite3_stmt *prepared(const std::string &sql);
    [[noreturn]] void fail(int code, const std::string &context) const;

    sqlite3 *m_db = nullptr;
    std::unique_lock<std::mutex> m_writing;
    std::map<std::string, sqlite3_stmt *> m_statements;
};

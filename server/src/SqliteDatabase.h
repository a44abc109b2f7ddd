// SPDX-License-Identifier: MIT
#pragma once

#include "Database.h"

#include <map>

struct sqlite3;
struct sqlite3_stmt;

// SQLite in WAL mode with a busy timeout and foreign keys on; statements are prepared once per
// connection and reused.
class SqliteDatabase final : public Database {
public:
    explicit SqliteDatabase(const std::string &path);
    ~SqliteDatabase() override;
    SqliteDatabase(const SqliteDatabase &) = delete;
    SqliteDatabase &operator=(const SqliteDatabase &) = delete;

    SqlResult execute(const std::string &sql, const SqlParams &params = {}) override;
    void begin() override;
    void commit() override;
    void rollback() override;
    void lockForMigration() override {}
    bool usable() const override { return true; }

private:
    sqlite3_stmt *prepared(const std::string &sql);
    [[noreturn]] void fail(int code, const std::string &context) const;

    sqlite3 *m_db = nullptr;
    std::map<std::string, sqlite3_stmt *> m_statements;
};

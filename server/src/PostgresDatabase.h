// SPDX-License-Identifier: MIT
#pragma once

#include "Database.h"

struct pg_conn;

// PostgreSQL through libpq; parameters travel separately from the statement text.
class PostgresDatabase final : public Database {
public:
    explicit PostgresDatabase(const std::string &url);
    ~PostgresDatabase() override;
    PostgresDatabase(const PostgresDatabase &) = delete;
    PostgresDatabase &operator=(const PostgresDatabase &) = delete;

    SqlResult execute(const std::string &sql, const SqlParams &params = {}) override;
    void begin() override;
    void commit() override;
    void rollback() override;
    void lockForMigration() override;
    bool usable() const override;

private:
    pg_conn *m_connection = nullptr;
};

// SPDX-License-Identifier: MIT
#pragma once

#include "Database.h"

#include <chrono>
#include <memory>

struct pg_conn;
struct pg_result;
class DatabaseError;

// PostgreSQL through libpq; parameters travel separately from the statement text. Connecting and each
// statement may take `timeout`: a database that stops answering (a frozen host answers neither the
// statement nor a cancel) fails the statement then, and the connection is closed.
class PostgresDatabase final : public Database {
public:
    PostgresDatabase(const std::string &url, std::chrono::seconds timeout);

    SqlResult execute(const std::string &sql, const SqlParams &params = {}) override;
    void begin() override;
    void commit() override;
    void rollback() override;
    void lockForMigration() override;
    bool usable() const override;

private:
    using Result = std::unique_ptr<pg_result, void (*)(pg_result *)>;

    // The statement's last result, once libpq has read all of it.
    Result await();
    // Until the socket is ready for `events`; at the deadline the connection is closed instead.
    void waitForSocket(short events, std::chrono::steady_clock::time_point deadline);
    DatabaseError failure(const pg_result *result) const;

    std::unique_ptr<pg_conn, void (*)(pg_conn *)> m_connection;
    std::chrono::seconds m_timeout;
};

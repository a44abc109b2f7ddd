// SPDX-License-Identifier: MIT
#pragma once

#include "Database.h"

#include <chrono>
#include <memory>

struct pg_conn;
struct pg_result;
class DatabaseError;

// PostgreSQL through libpq; parameters travel separately from the statement text. Connecting and the
// statements must be done by their deadline: a database that stops answering (a frozen host answers
// neither the statement nor a cancel) fails the statement then, and the connection is closed. The server
// ends a statement after `timeout` by itself.
class PostgresDatabase final : public Database {
public:
    // Throws DatabaseError (away) when no connection is made by `deadline`, or none can be made.
    PostgresDatabase(const std::string &url, std::chrono::seconds timeout,
                     std::chrono::steady_clock::time_point deadline);

    SqlResult execute(const std::string &sql, const SqlParams &params = {}) override;
    void begin() override;
    void commit() override;
    void rollback() override;
    void setDeadline(std::chrono::steady_clock::time_point deadline) override { m_deadline = deadline; }
    void startMigration() override;
    bool usable() const override;
    std::function<void()> canceller() override;

private:
    using Result = std::unique_ptr<pg_result, void (*)(pg_result *)>;

    void connect();
    // The statement's last result, once libpq has read all of it.
    Result await();
    // Until the socket is ready for `events`; false at the deadline, and the connection is closed then.
    bool waitForSocket(short events);
    DatabaseError failure(const pg_result *result) const;
    DatabaseError unanswered() const;

    std::unique_ptr<pg_conn, void (*)(pg_conn *)> m_connection;
    std::chrono::seconds m_timeout;
    std::chrono::steady_clock::time_point m_deadline;
};

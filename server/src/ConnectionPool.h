// SPDX-License-Identifier: MIT
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class Database;

// Lends database connections to request threads: at most `limit` are open, idle ones are reused
// once checked, lost ones are dropped. Threads that must wait are served first come, first served: a returned
// connection goes straight to the longest waiter, so no request starves under load.
// The URL is "sqlite:PATH" or "postgresql://...". Each call may take `timeout`, waiting for a connection,
// connecting (PostgreSQL) and the statements (their waits for locks included) all counted; past it the call
// fails with DatabaseError (away).
class ConnectionPool final {
public:
    // While it lives, the calls of the thread that made it (those of one request) share one `timeout`.
    class Request final {
    public:
        Request();
        ~Request();
        Request(const Request &) = delete;
        Request &operator=(const Request &) = delete;
    };

    ConnectionPool(std::string url, std::size_t limit, std::chrono::seconds timeout);
    ~ConnectionPool();
    ConnectionPool(const ConnectionPool &) = delete;
    ConnectionPool &operator=(const ConnectionPool &) = delete;

    // Runs `work` with a connection in autocommit mode.
    void withConnection(const std::function<void(Database &)> &work);
    // Runs `work` inside a write transaction, again from the start when the database asks for a
    // retry (lock contention, serialization failure) or once when the connection was lost before
    // COMMIT.
    void transaction(const std::function<void(Database &)> &work);
    // As transaction(), but the statements may take as long as they need (the schema's migrations, which
    // may rewrite large tables); waiting for the connection and connecting keep their bound.
    void unboundedTransaction(const std::function<void(Database &)> &work);

    static bool isPostgres(const std::string &url);

private:
    using Clock = std::chrono::steady_clock;

    struct Waiter {
        std::condition_variable ready;
        std::unique_ptr<Database> handed;
        bool mayOpen = false;
    };

    void use(const std::function<void(Database &)> &work, bool boundedStatements);
    void transact(const std::function<void(Database &)> &work, bool boundedStatements);
    std::unique_ptr<Database> acquire(Clock::time_point deadline);
    // As acquire(), but never a connection the server has ended.
    std::unique_ptr<Database> acquireUsable(Clock::time_point deadline);
    void release(std::unique_ptr<Database> connection);
    // A connection closed (or never opened): the longest waiter may open one instead.
    void freeSlot();
    std::unique_ptr<Database> openCounted(Clock::time_point deadline);
    std::unique_ptr<Database> open(Clock::time_point deadline);

    std::string m_url;
    std::size_t m_limit;
    std::chrono::seconds m_timeout;
    std::size_t m_open = 0;
    std::vector<std::unique_ptr<Database>> m_idle;
    std::deque<Waiter *> m_waiters;
    std::mutex m_mutex;
    std::timed_mutex m_sqliteWriters;
};

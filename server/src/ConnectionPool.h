// SPDX-License-Identifier: MIT
#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class Database;

// Lends database connections to request threads: at most `limit` are open, idle ones are reused,
// lost ones are dropped. The URL is "sqlite:PATH" or "postgresql://...".
class ConnectionPool final {
public:
    ConnectionPool(std::string url, std::size_t limit);
    ~ConnectionPool();
    ConnectionPool(const ConnectionPool &) = delete;
    ConnectionPool &operator=(const ConnectionPool &) = delete;

    // Runs `work` with a connection in autocommit mode.
    void withConnection(const std::function<void(Database &)> &work);
    // Runs `work` inside a write transaction, again from the start when the database asks for a
    // retry (lock contention, serialization failure).
    void transaction(const std::function<void(Database &)> &work);

    static bool isPostgres(const std::string &url);

private:
    std::unique_ptr<Database> acquire();
    void release(std::unique_ptr<Database> connection);
    std::unique_ptr<Database> open();

    std::string m_url;
    std::size_t m_limit;
    std::size_t m_open = 0;
    std::vector<std::unique_ptr<Database>> m_idle;
    std::mutex m_mutex;
    std::mutex m_sqliteWriters;
    std::condition_variable m_released;
};

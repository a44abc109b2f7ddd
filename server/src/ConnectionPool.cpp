// SPDX-License-Identifier: MIT
#include "ConnectionPool.h"

#include "DatabaseError.h"
#include "PostgresDatabase.h"
#include "SqliteDatabase.h"

#include <chrono>
#include <thread>

ConnectionPool::ConnectionPool(std::string url, std::size_t limit, std::chrono::seconds timeout)
    : m_url(std::move(url))
    , m_limit(limit == 0 ? 1 : limit)
    , m_timeout(timeout) {}

ConnectionPool::~ConnectionPool() = default;

bool ConnectionPool::isPostgres(const std::string &url) {
    return url.rfind("postgresql://", 0) == 0 || url.rfind("postgres://", 0) == 0;
}

std::unique_ptr<Database> ConnectionPool::open() {
    if (isPostgres(m_url))
        return std::make_unique<PostgresDatabase>(m_url, m_timeout);
    if (m_url.rfind("sqlite:", 0) == 0)
        return std::make_unique<SqliteDatabase>(m_url.substr(7), m_sqliteWriters);
    throw DatabaseError("the database URL must start with sqlite: or postgresql://", false);
}

std::unique_ptr<Database> ConnectionPool::acquire() {
    std::unique_lock lock(m_mutex);
    if (m_waiters.empty() && !m_idle.empty()) {
        auto connection = std::move(m_idle.back());
        m_idle.pop_back();
        return connection;
    }
    if (m_waiters.empty() && m_open < m_limit) {
        ++m_open;
        lock.unlock();
        return openCounted();
    }
    Waiter me;
    m_waiters.push_back(&me);
    me.ready.wait(lock, [&] { return me.handed || me.mayOpen; });
    if (me.handed)
        return std::move(me.handed);
    lock.unlock();
    return openCounted();
}

std::unique_ptr<Database> ConnectionPool::openCounted() {
    try {
        return open();
    } catch (...) {
        std::lock_guard lock(m_mutex);
        freeSlot();
        throw;
    }
}

void ConnectionPool::freeSlot() {
    if (m_waiters.empty()) {
        --m_open;
        return;
    }
    Waiter *next = m_waiters.front();
    m_waiters.pop_front();
    next->mayOpen = true;
    next->ready.notify_one();
}

void ConnectionPool::release(std::unique_ptr<Database> connection) {
    std::lock_guard lock(m_mutex);
    if (!connection->usable()) {
        connection.reset();
        freeSlot();
        return;
    }
    if (m_waiters.empty()) {
        m_idle.push_back(std::move(connection));
        return;
    }
    Waiter *next = m_waiters.front();
    m_waiters.pop_front();
    next->handed = std::move(connection);
    next->ready.notify_one();
}

std::unique_ptr<Database> ConnectionPool::acquireUsable() {
    // Every idle connection may have been ended by the server (a restart): each found so is dropped.
    for (std::size_t tries = 0;; ++tries) {
        auto connection = acquire();
        if (tries > m_limit || connection->usable())
            return connection;
        release(std::move(connection));
    }
}

void ConnectionPool::withConnection(const std::function<void(Database &)> &work) {
    auto connection = acquireUsable();
    try {
        work(*connection);
    } catch (...) {
        release(std::move(connection));
        throw;
    }
    release(std::move(connection));
}

void ConnectionPool::transaction(const std::function<void(Database &)> &work) {
    constexpr int attempts = 8;
    bool reconnected = false;
    for (int attempt = 1;; ++attempt) {
        bool committing = false;
        try {
            withConnection([&](Database &db) {
                db.begin();
                try {
                    work(db);
                    committing = true;
                    db.commit();
                } catch (...) {
                    try {
                        db.rollback();
                    } catch (const DatabaseError &) {
                        // The connection reports itself unusable and is dropped.
                    }
                    throw;
                }
            });
            return;
        } catch (const DatabaseError &error) {
            // A connection lost before COMMIT took nothing with it: the transaction runs once more on a
            // fresh one. Lost during COMMIT, the outcome is unknown and the error stands.
            if (error.connectionLost() && !committing && !reconnected) {
                reconnected = true;
                continue;
            }
            if (!error.retryable() || attempt == attempts)
                throw;
            std::this_thread::sleep_for(std::chrono::milliseconds(5 * attempt));
        }
    }
}

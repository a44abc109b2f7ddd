// SPDX-License-Identifier: MIT
#include "ConnectionPool.h"

#include "DatabaseError.h"
#include "PostgresDatabase.h"
#include "SqliteDatabase.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <thread>

namespace {

// The database time the calling thread's request has taken so far, while a ConnectionPool::Request lives.
thread_local std::optional<std::chrono::steady_clock::duration> t_requestSpent;

} // namespace

ConnectionPool::Request::Request() {
    t_requestSpent = std::chrono::steady_clock::duration::zero();
}

ConnectionPool::Request::~Request() {
    t_requestSpent.reset();
}

ConnectionPool::ConnectionPool(std::string url, std::size_t limit, std::chrono::seconds timeout)
    : m_url(std::move(url))
    , m_limit(limit == 0 ? 1 : limit)
    , m_timeout(timeout) {}

ConnectionPool::~ConnectionPool() = default;

bool ConnectionPool::isPostgres(const std::string &url) {
    return url.rfind("postgresql://", 0) == 0 || url.rfind("postgres://", 0) == 0;
}

std::unique_ptr<Database> ConnectionPool::open(Clock::time_point deadline) {
    if (isPostgres(m_url))
        return std::make_unique<PostgresDatabase>(m_url, m_timeout, deadline);
    if (m_url.rfind("sqlite:", 0) == 0)
        return std::make_unique<SqliteDatabase>(m_url.substr(7), m_sqliteWriters, m_timeout, deadline);
    throw DatabaseError("the database URL must start with sqlite: or postgresql://", false);
}

std::unique_ptr<Database> ConnectionPool::acquire(Clock::time_point deadline) {
    std::unique_lock lock(m_mutex);
    if (m_waiters.empty() && !m_idle.empty()) {
        auto connection = std::move(m_idle.back());
        m_idle.pop_back();
        return connection;
    }
    if (m_waiters.empty() && m_open < m_limit) {
        ++m_open;
        lock.unlock();
        return openCounted(deadline);
    }
    Waiter me;
    m_waiters.push_back(&me);
    if (!me.ready.wait_until(lock, deadline, [&] { return me.handed || me.mayOpen; })) {
        m_waiters.erase(std::find(m_waiters.begin(), m_waiters.end(), &me));
        throw DatabaseError::outOfTime("no database connection came free in time", m_timeout);
    }
    if (me.handed)
        return std::move(me.handed);
    lock.unlock();
    return openCounted(deadline);
}

std::unique_ptr<Database> ConnectionPool::openCounted(Clock::time_point deadline) {
    try {
        return open(deadline);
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

std::unique_ptr<Database> ConnectionPool::acquireUsable(Clock::time_point deadline) {
    // Every idle connection may have been ended by the server (a restart): each found so is dropped.
    for (std::size_t tries = 0;; ++tries) {
        auto connection = acquire(deadline);
        if (tries > m_limit || connection->usable())
            return connection;
        release(std::move(connection));
    }
}

void ConnectionPool::withConnection(const std::function<void(Database &)> &work) {
    use(work, true);
}

void ConnectionPool::transaction(const std::function<void(Database &)> &work) {
    transact(work, true);
}

void ConnectionPool::unboundedTransaction(const std::function<void(Database &)> &work) {
    transact(work, false);
}

void ConnectionPool::use(const std::function<void(Database &)> &work, bool boundedStatements) {
    const Clock::time_point start = Clock::now();
    const Clock::duration allowed = m_timeout - t_requestSpent.value_or(Clock::duration::zero());
    if (allowed <= Clock::duration::zero())
        throw DatabaseError::outOfTime("the request has had its time for the database", m_timeout);
    const auto spend = [&] {
        if (t_requestSpent)
            *t_requestSpent += Clock::now() - start;
    };
    try {
        auto connection = acquireUsable(start + allowed);
        connection->setDeadline(boundedStatements ? start + allowed : Clock::time_point::max());
        try {
            work(*connection);
        } catch (...) {
            release(std::move(connection));
            throw;
        }
        release(std::move(connection));
    } catch (...) {
        spend();
        throw;
    }
    spend();
}

void ConnectionPool::transact(const std::function<void(Database &)> &work, bool boundedStatements) {
    constexpr int attempts = 8;
    bool reconnected = false;
    for (int attempt = 1;; ++attempt) {
        bool committing = false;
        try {
            use(
                [&](Database &db) {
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
                },
                boundedStatements);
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

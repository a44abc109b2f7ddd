// SPDX-License-Identifier: MIT
#include "LockingSession.h"

#include "ConnectionPool.h"
#include "Database.h"

#include <chrono>
#include <exception>

// The thread owns a one-connection pool and runs `statements` in one transaction. It then parks
// inside that transaction until release(), so the locks stay held for exactly that long.
LockingSession::LockingSession(const std::string &url, std::vector<std::string> statements)
    : m_thread([this, url, statements = std::move(statements)] {
        try {
            ConnectionPool pool(url, 1, std::chrono::seconds(60));
            pool.transaction([&](Database &db) {
                for (const std::string &statement : statements)
                    db.execute(statement);
                // The mutex is taken only after every statement has run, so `m_holding` turns true
                // only once all their locks are held.
                std::unique_lock lock(m_mutex);
                m_holding = true;
                m_changed.notify_all();
                m_changed.wait(lock, [&] { return m_released; });
                m_holding = false;
            });
        } catch (const std::exception &failure) {
            const std::lock_guard lock(m_mutex);
            // A failed connection or statement leaves `m_holding` false and stores the reason for
            // problem().
            m_problem = failure.what();
        }
        const std::lock_guard lock(m_mutex);
        // This is reached on success and on failure alike, so release() and the destructor never
        // wait on a thread that has already finished.
        m_ended = true;
        m_changed.notify_all();
    }) {
    std::unique_lock lock(m_mutex);
    // If neither state is reached within 30 seconds, the constructor still returns, and holds()
    // stays false.
    m_changed.wait_for(lock, std::chrono::seconds(30), [&] { return m_holding || m_ended; });
}

LockingSession::~LockingSession() {
    // Calling release() again is harmless, because `m_ended` is already true and the wait returns
    // at once.
    release();
    m_thread.join();
}

bool LockingSession::holds() const {
    const std::lock_guard lock(m_mutex);
    return m_holding;
}

void LockingSession::release() {
    std::unique_lock lock(m_mutex);
    m_released = true;
    m_changed.notify_all();
    m_changed.wait(lock, [&] { return m_ended; });
}

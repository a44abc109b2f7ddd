// SPDX-License-Identifier: MIT
#pragma once

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// Another client of a test's database that holds a write transaction open, with the locks its statements
// took, until release() or its end: with SQLite the database's write lock (the transaction begins
// IMMEDIATE), with PostgreSQL for example `LOCK TABLE sessions IN ACCESS EXCLUSIVE MODE`.
class LockingSession final {
public:
    // `url` as the server's database setting ("sqlite:PATH" or "postgresql://..."); returns once the
    // statements have run.
    LockingSession(const std::string &url, std::vector<std::string> statements = {});
    ~LockingSession();
    LockingSession(const LockingSession &) = delete;
    LockingSession &operator=(const LockingSession &) = delete;

    // Whether the transaction took its locks; `problem` says why not.
    bool holds() const;
    const std::string &problem() const { return m_problem; }
    // Ends the transaction; returns once it has.
    void release();

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_holding = false;
    bool m_released = false;
    bool m_ended = false;
    std::string m_problem;
    std::thread m_thread;
};

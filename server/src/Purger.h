// SPDX-License-Identifier: MIT
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

class WallClock;
class ConnectionPool;

// Deletes rows that can no longer matter (request counts older than the rate window, spent or
// expired sign-in codes, failure counts of a past day), in small batches so that no statement holds
// the database for long, until none is left. Runs whenever the server's clock has moved on by the
// interval; instances sharing one database may purge at the same time.
class Purger final {
public:
    static constexpr std::int64_t intervalSeconds = 300;
    static constexpr int batchRows = 500;

    Purger(ConnectionPool &pool, const WallClock &clock, std::int64_t rateWindowSeconds);
    ~Purger();
    Purger(const Purger &) = delete;
    Purger &operator=(const Purger &) = delete;

    void start();
    void stop();

private:
    void loop();
    void purge(std::int64_t now);
    // Lets requests have the database for as long as the last batch had it; false once stopping.
    bool pause(std::chrono::steady_clock::duration batch);

    ConnectionPool &m_pool;
    const WallClock &m_clock;
    std::int64_t m_rateWindow;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stopping = false;
    std::thread m_thread;
};

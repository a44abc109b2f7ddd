// SPDX-License-Identifier: MIT
#pragma once

#include <boost/asio/thread_pool.hpp>

#include <cstddef>
#include <deque>
#include <functional>
#include <limits>
#include <mutex>

// Threads for the handlers of requests, with room for only so many jobs waiting for one: past that a job
// is turned away at once, so that a service holding every thread grows no queue. Closing the pool
// (the server stops) turns away the jobs still waiting, so that none starts after the stop.
class BoundedPool final {
public:
    // Called with true on a thread of the pool, or with false when it is turned away.
    using Job = std::function<void(bool admitted)>;
    static constexpr std::size_t kUnbounded = std::numeric_limits<std::size_t>::max();

    BoundedPool(std::size_t threads, std::size_t waiting);

    // Runs `job(true)` on one of the threads, at once or after a wait in a waiting place, in the order
    // posted; `job(false)` at once when every thread and place is taken or the pool is closed.
    void post(Job job);
    // Turns away the jobs still waiting, and every later one; running jobs go on.
    void close();
    // Every thread runs a job.
    bool saturated() const;
    // Waits for the running jobs to finish.
    void join() { m_pool.join(); }

private:
    // On a thread of the pool: `job`, then waiting ones while there are any.
    void run(Job job);

    boost::asio::thread_pool m_pool;
    const std::size_t m_threads;
    const std::size_t m_places;
    mutable std::mutex m_mutex;
    std::size_t m_running = 0;
    std::deque<Job> m_waiting;
    bool m_closed = false;
};

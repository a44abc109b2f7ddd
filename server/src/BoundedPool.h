// SPDX-License-Identifier: MIT
#pragma once

#include <boost/asio/post.hpp>
#include <boost/asio/thread_pool.hpp>

#include <atomic>
#include <cstddef>
#include <utility>

// Threads for jobs that wait on an outside service, with room for only so many jobs waiting for one:
// past that a job is turned away at once, so that a service holding every thread grows no queue.
class BoundedPool final {
public:
    BoundedPool(std::size_t threads, std::size_t waiting);

    // Runs `job` on one of the threads; false, without running it, when every thread is taken and so
    // is every waiting place.
    template <class Job> bool tryPost(Job job) {
        if (!admit())
            return false;
        boost::asio::post(m_pool, [this, job = std::move(job)]() mutable {
            job();
            --m_admitted;
        });
        return true;
    }

    // Waits for the jobs taken to finish.
    void join() { m_pool.join(); }

private:
    bool admit();

    boost::asio::thread_pool m_pool;
    const std::size_t m_capacity;
    std::atomic<std::size_t> m_admitted{0};
};

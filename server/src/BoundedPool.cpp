// SPDX-License-Identifier: MIT
#include "BoundedPool.h"

#include <boost/asio/post.hpp>

BoundedPool::BoundedPool(std::size_t threads, std::size_t waiting)
    : m_pool(threads)
    , m_threads(threads)
    , m_places(waiting) {}

void BoundedPool::post(Job job) {
    {
        const std::lock_guard lock(m_mutex);
        if (!m_closed && m_running < m_threads) {
            ++m_running;
            boost::asio::post(m_pool, [this, job = std::move(job)]() mutable { run(std::move(job)); });
            return;
        }
        if (!m_closed && m_waiting.size() < m_places) {
            m_waiting.push_back(std::move(job));
            return;
        }
    }
    job(false);
}

void BoundedPool::run(Job job) {
    for (;;) {
        job(true);
        job = nullptr; // what it holds goes before the lock is taken
        const std::lock_guard lock(m_mutex);
        if (m_waiting.empty()) {
            --m_running;
            return;
        }
        job = std::move(m_waiting.front());
        m_waiting.pop_front();
    }
}

void BoundedPool::close() {
    std::deque<Job> waiting;
    {
        const std::lock_guard lock(m_mutex);
        m_closed = true;
        waiting.swap(m_waiting);
    }
    for (Job &job : waiting)
        job(false);
}

bool BoundedPool::saturated() const {
    const std::lock_guard lock(m_mutex);
    return m_running >= m_threads;
}

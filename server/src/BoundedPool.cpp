// SPDX-License-Identifier: MIT
#include "BoundedPool.h"

BoundedPool::BoundedPool(std::size_t threads, std::size_t waiting)
    : m_pool(threads)
    , m_capacity(threads + waiting) {}

bool BoundedPool::admit() {
    std::size_t admitted = m_admitted.load();
    do {
        if (admitted >= m_capacity)
            return false;
    } while (!m_admitted.compare_exchange_weak(admitted, admitted + 1));
    return true;
}

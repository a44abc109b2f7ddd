// SPDX-License-Identifier: MIT
#include "StopDuringStart.h"

#include <stdexcept>

// The check and the install happen under one lock, so a stop either makes this throw or finds the
// cancel already installed.
StopDuringStart::Watch::Watch(StopDuringStart &stop, std::function<void()> cancel)
    : m_stop(stop) {
    const std::lock_guard lock(m_stop.m_mutex);
    if (m_stop.m_stopped)
        throw std::runtime_error("the start was stopped");
    m_stop.m_cancel = std::move(cancel);
}

StopDuringStart::Watch::~Watch() {
    const std::lock_guard lock(m_stop.m_mutex);
    // Cleared under the lock so that stop() never calls a cancel once its Watch is gone.
    m_stop.m_cancel = nullptr;
}

void StopDuringStart::stop() {
    const std::lock_guard lock(m_mutex);
    m_stopped = true;
    if (m_cancel)
        m_cancel();
}

// SPDX-License-Identifier: MIT
#include "platform/Clock.h"

void Clock::SleepAwaiter::await_suspend(std::coroutine_handle<> handle) const {
    clock.postAfter(seconds, [handle] { handle.resume(); });
}

void DelayedCall::cancel() {
    if (m_cancelled)
        *m_cancelled = true;
}

// SPDX-License-Identifier: MIT
#pragma once

#include <QDateTime>
#include <coroutine>
#include <functional>
#include <memory>

class DelayedCall;

// Time and the main queue. Every delay, timeout and "now" of the application goes through this
// interface so that tests can run minutes of timers in virtual time.
class Clock {
public:
    virtual ~Clock() = default;

    // Monotonic seconds since an arbitrary origin (system uptime on the real clock).
    virtual double now() const = 0;
    virtual QDateTime wallNow() const = 0;

    // Runs `work` on the main thread after the current event has been handled.
    virtual void post(std::function<void()> work) = 0;
    // Runs `work` on the main thread `seconds` from now, unless the returned handle is cancelled first.
    virtual DelayedCall postAfter(double seconds, std::function<void()> work) = 0;

    // `co_await clock.sleep(s)` inside a coroutine resumes it on the main thread after `s` seconds.
    struct SleepAwaiter {
        Clock &clock;
        double seconds;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> handle) const;
        void await_resume() const noexcept {}
    };
    SleepAwaiter sleep(double seconds) { return SleepAwaiter{*this, seconds}; }
};

// Handle of one delayed call. Copies share the call; cancelling any of them cancels it.
class DelayedCall {
public:
    DelayedCall() = default;
    explicit DelayedCall(std::shared_ptr<bool> cancelled)
        : m_cancelled(std::move(cancelled)) {}

    void cancel();
    bool isCancelled() const { return !m_cancelled || *m_cancelled; }

private:
    std::shared_ptr<bool> m_cancelled;
};

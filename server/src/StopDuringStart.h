// SPDX-License-Identifier: MIT
#pragma once

#include <functional>
#include <mutex>

// A stop (SIGTERM, SIGINT) that comes while the server starts. The start's longest waits are statements of
// its migrations (the migrations' lock, a step that rewrites a large table): a stop ends the one running,
// and the migration's transaction fails and rolls back whole.
class StopDuringStart final {
public:
    // While it lives, stop() ends what `cancel` ends (the statement running on a connection); throws
    // std::runtime_error when the start has been stopped already.
    class Watch final {
    public:
        Watch(StopDuringStart &stop, std::function<void()> cancel);
        ~Watch();
        Watch(const Watch &) = delete;
        Watch &operator=(const Watch &) = delete;

    private:
        StopDuringStart &m_stop;
    };

    // From any thread, also again: ends what a Watch watches now.
    void stop();

private:
    std::mutex m_mutex;
    bool m_stopped = false;
    // Called under m_mutex, so that the watched connection cannot go meanwhile.
    std::function<void()> m_cancel;
};

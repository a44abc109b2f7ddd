// SPDX-License-Identifier: MIT
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>

// The server's open connections, so that a stop reaches those waiting for a request at once (rather
// than at their header deadline) and learns when the last one has gone.
class OpenConnections final {
public:
    // Ends a connection's wait for its next request, if it is waiting; callable from any thread.
    using EndWait = std::function<void()>;

    // `drained` is called, from any thread, once the server stops and no connection is left.
    explicit OpenConnections(std::function<void()> drained);

    // The connection's ticket, or 0 (nothing registered) once the server stops.
    std::uint64_t add(EndWait endWait);
    void remove(std::uint64_t ticket);
    // Refuses further connections and ends every wait for a request.
    void stop();
    bool stopping() const { return m_stopping.load(); }

private:
    const std::function<void()> m_drained;
    std::mutex m_mutex;
    std::map<std::uint64_t, EndWait> m_open;
    std::uint64_t m_lastTicket = 0;
    std::atomic<bool> m_stopping{false};
};

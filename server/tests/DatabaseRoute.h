// SPDX-License-Identifier: MIT
#pragma once

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

// A loopback TCP route to the test's PostgreSQL cluster for one server, so that a test can take the
// database away from that server alone while other tests share the cluster: frozen (no byte passes and
// no connection is taken, as when the database host stops) or refused (connections refused and open ones
// cut, as when the cluster stops).
class DatabaseRoute final {
public:
    enum class State { open, frozen, refused };

    // `url`: a postgresql:// URL of a database of the cluster, on a unix socket or TCP.
    explicit DatabaseRoute(const std::string &url);
    ~DatabaseRoute();
    DatabaseRoute(const DatabaseRoute &) = delete;
    DatabaseRoute &operator=(const DatabaseRoute &) = delete;

    // The same database through the route; empty when the route could not be made.
    const std::string &url() const { return m_url; }
    // Returns once the route is in `state` (at once when it could not be made); false when it could not
    // listen again on its port, and `problem` says why.
    bool set(State state);
    std::string problem() const;

private:
    void serve();
    bool listenAgain();
    void take();
    // Passes what `from` sent on; false once either side has gone.
    static bool pass(int from, int to);
    int connectUpstream() const;
    void cut();

    std::string m_url;
    // The cluster: a unix socket path, else a host and port.
    std::string m_socketPath;
    std::string m_host;
    std::string m_port;
    int m_routePort = 0;
    int m_listener = -1;
    int m_wake = -1;
    // Client and cluster sides of each connection; the route's thread only.
    std::vector<std::pair<int, int>> m_connections;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    State m_wanted = State::open;
    State m_state = State::open;
    std::string m_problem;
    bool m_ending = false;
    std::thread m_thread;
};

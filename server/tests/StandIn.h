// SPDX-License-Identifier: MIT
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace httplib {
class Server;
struct Request;
struct Response;
} // namespace httplib

// A loopback HTTP service inside the test process standing in for an outside vendor (Google's token
// endpoint, a speech vendor, a language model). It records what it receives and answers through
// the handler the test installs.
class StandIn final {
public:
    struct Received {
        std::string method;
        std::string path;
        std::multimap<std::string, std::string> headers;
        std::string body;
        std::map<std::string, std::string> form;

        std::string header(const std::string &name) const;
    };
    using Handler = std::function<void(const Received &, httplib::Response &)>;

    StandIn();
    ~StandIn();
    StandIn(const StandIn &) = delete;
    StandIn &operator=(const StandIn &) = delete;

    std::string url() const;
    void answer(Handler handler);
    std::vector<Received> received() const;

private:
    std::unique_ptr<httplib::Server> m_server;
    std::thread m_thread;
    int m_port = 0;
    mutable std::mutex m_mutex;
    Handler m_handler;
    std::vector<Received> m_received;
};

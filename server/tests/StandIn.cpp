// SPDX-License-Identifier: MIT
#include "StandIn.h"

#include "Polling.h"

#include <httplib.h>

#include <algorithm>

// Matches header names regardless of case, as HTTP requires. "authorization" finds
// "Authorization". With several headers of that name, the first in map order wins. A missing
// header gives an empty string.
std::string StandIn::Received::header(const std::string &name) const {
    for (const auto &[key, value] : headers) {
        if (std::equal(key.begin(), key.end(), name.begin(), name.end(),
                       [](char a, char b) { return std::tolower(a) == std::tolower(b); }))
            return value;
    }
    return {};
}

StandIn::StandIn()
    : m_server(std::make_unique<httplib::Server>()) {
    const auto handle = [this](const httplib::Request &request, httplib::Response &response) {
        // The request is copied into a Received so that tests keep it after httplib's request is
        // gone. Both query and form parameters land in `form`.
        Received received{request.method, request.path, {}, request.body, {}};
        for (const auto &[key, value] : request.headers)
            received.headers.emplace(key, value);
        for (const auto &[key, value] : request.params)
            received.form[key] = value;
        Handler handler;
        {
            // The request is recorded and the handler copied under the lock, but the handler runs
            // after the lock is released. A handler that blocks therefore does not hold up
            // answer() or received() on the test thread.
            std::lock_guard lock(m_mutex);
            m_received.push_back(received);
            handler = m_handler;
        }
        if (handler)
            handler(received, response);
        else
            response.status = 404;
    };
    m_server->Post(".*", handle);
    m_server->Get(".*", handle);
    // Binding before the thread starts makes m_port known on return. The wait for is_running
    // ensures url() is reachable as soon as the constructor finishes.
    m_port = m_server->bind_to_any_port("127.0.0.1");
    m_thread = std::thread([this] { m_server->listen_after_bind(); });
    Polling::waitFor([this] { return m_server->is_running(); });
}

StandIn::~StandIn() {
    m_server->stop();
    m_thread.join();
}

std::string StandIn::url() const {
    return "http://127.0.0.1:" + std::to_string(m_port);
}

void StandIn::answer(Handler handler) {
    std::lock_guard lock(m_mutex);
    m_handler = std::move(handler);
}

std::vector<StandIn::Received> StandIn::received() const {
    std::lock_guard lock(m_mutex);
    return m_received;
}

// SPDX-License-Identifier: MIT
#pragma once

#include "HttpRouter.h"

#include <chrono>
#include <memory>
#include <string>
#include <vector>

// The HTTP(S) listener: reads requests without tying a thread to a connection, holds every client to
// deadlines and limits, and runs the router's handlers on a pool of worker threads (those that wait on
// outside services on pools of their own: one for sign-in, one for the others).
class HttpServer final {
public:
    struct Options {
        std::size_t workers = 64;
        std::size_t signInWorkers = 16;
        std::size_t outsideWorkers = 64;
        std::size_t largestBody = 256 * 1024;
        std::chrono::seconds headerTimeout{5};
        std::chrono::seconds bodyTimeout{30};
        std::size_t connectionsPerAddress = 100;
        std::vector<std::string> trustedProxies;
        // PEM files; with both the server speaks HTTPS.
        std::string tlsCert;
        std::string tlsKey;
    };

    // Throws std::exception with a message for the operator when the TLS files do not load.
    explicit HttpServer(const Options &options);
    ~HttpServer();
    HttpServer(const HttpServer &) = delete;
    HttpServer &operator=(const HttpServer &) = delete;

    HttpRouter &router() { return m_router; }
    bool tls() const;
    // The port bound, or -1 when the address cannot be bound.
    int bind(const std::string &host, int port);
    // Serves until stop(), then until the requests in flight have been answered.
    void run();
    // From any thread: refuses new connections, turns away (busy) the requests waiting for a thread and
    // closes connections waiting for a request; requests in flight go on.
    void stop();

private:
    class Listener;

    HttpRouter m_router;
    std::unique_ptr<Listener> m_listener;
};

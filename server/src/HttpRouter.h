// SPDX-License-Identifier: MIT
#pragma once

#include "HttpRequest.h"
#include "HttpResponse.h"

#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <utility>

// The routes of the server by method and path, the request log, and the error bodies of the
// replies the server gives by itself.
class HttpRouter final {
public:
    using Handler = std::function<void(const HttpRequest &, HttpResponse &)>;
    using Logger =
        std::function<void(const HttpRequest &, const HttpResponse &, std::chrono::duration<double>)>;
    using ErrorBody = std::function<void(HttpResponse &)>;
    // Where a route's handler runs: on the workers that answer everyone, or on threads of their own
    // for handlers that wait on an outside service, so that slow vendors never hold the workers. Sign-in
    // has threads apart from the other outside calls, so that rewrites never hold it up.
    enum class Threads { workers, signIn, outside };

    void route(const std::string &method, const std::string &path, Handler handler,
               Threads threads = Threads::workers);
    void setLogger(Logger logger) { m_logger = std::move(logger); }
    void setErrorBody(ErrorBody errorBody) { m_errorBody = std::move(errorBody); }

    // Runs the handler of the request's route (404 without one) and logs the request.
    HttpResponse answer(const HttpRequest &request) const;
    // A reply with `status` and its error body, for a request no handler sees.
    HttpResponse refusal(int status) const;
    // The same for a whole request turned away, which is logged like an answered one.
    HttpResponse refusal(const HttpRequest &request, int status) const;
    Threads threadsFor(const HttpRequest &request) const;

private:
    struct Route {
        Handler handler;
        Threads threads;
    };

    std::map<std::pair<std::string, std::string>, Route> m_routes;
    Logger m_logger;
    ErrorBody m_errorBody;
};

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

    void route(const std::string &method, const std::string &path, Handler handler);
    void setLogger(Logger logger) { m_logger = std::move(logger); }
    void setErrorBody(ErrorBody errorBody) { m_errorBody = std::move(errorBody); }

    // Runs the handler of the request's route (404 without one) and logs the request.
    HttpResponse answer(const HttpRequest &request) const;
    // A reply with `status` and its error body, for a request no handler sees.
    HttpResponse refusal(int status) const;

private:
    std::map<std::pair<std::string, std::string>, Handler> m_routes;
    Logger m_logger;
    ErrorBody m_errorBody;
};

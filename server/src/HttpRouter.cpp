// SPDX-License-Identifier: MIT
#include "HttpRouter.h"

#include <cstdio>

void HttpRouter::route(const std::string &method, const std::string &path, Handler handler, Threads threads) {
    m_routes[{method, path}] = Route{std::move(handler), threads};
}

HttpRouter::Threads HttpRouter::threadsFor(const HttpRequest &request) const {
    const auto route = m_routes.find({request.method, request.path});
    return route == m_routes.end() ? Threads::workers : route->second.threads;
}

HttpResponse HttpRouter::answer(const HttpRequest &request) const {
    const auto start = std::chrono::steady_clock::now();
    HttpResponse response;
    const auto route = m_routes.find({request.method, request.path});
    if (route == m_routes.end()) {
        response = refusal(404);
    } else {
        try {
            route->second.handler(request, response);
        } catch (const std::exception &fault) {
            std::fprintf(stderr, "error: %s %.200s: %s\n", request.method.c_str(), request.path.c_str(),
                         fault.what());
            response = refusal(500);
        }
    }
    if (m_logger)
        m_logger(request, response, std::chrono::steady_clock::now() - start);
    return response;
}

HttpResponse HttpRouter::refusal(int status) const {
    HttpResponse response;
    response.status = status;
    if (m_errorBody)
        m_errorBody(response);
    return response;
}

HttpResponse HttpRouter::refusal(const HttpRequest &request, int status) const {
    HttpResponse response = refusal(status);
    if (m_logger)
        m_logger(request, response, std::chrono::duration<double>::zero());
    return response;
}

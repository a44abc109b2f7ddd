// SPDX-License-Identifier: MIT
#pragma once

#include <nlohmann/json_fwd.hpp>

#include <functional>

class ApiError;
struct HttpRequest;
struct HttpResponse;

// JSON replies, and the wrapper that turns every refusal or fault of a handler into an error body (a
// database that did not answer in time, or is not there, into the busy reply). The database calls of a
// handler so wrapped share one database timeout.
class HttpReply final {
public:
    using Handler = std::function<void(const HttpRequest &, HttpResponse &)>;

    HttpReply() = delete;

    static void json(HttpResponse &response, int status, const nlohmann::json &body);
    static void error(HttpResponse &response, const ApiError &error);
    // 503 with Retry-After: the request may be sent again in a moment.
    static void busy(HttpResponse &response);
    static Handler guarded(Handler handler);
};

// SPDX-License-Identifier: MIT
#pragma once

#include <nlohmann/json_fwd.hpp>

#include <functional>

class ApiError;
struct HttpRequest;
struct HttpResponse;

// JSON replies, and the wrapper that turns every refusal or fault of a handler into an error body.
class HttpReply final {
public:
    using Handler = std::function<void(const HttpRequest &, HttpResponse &)>;

    HttpReply() = delete;

    static void json(HttpResponse &response, int status, const nlohmann::json &body);
    static void error(HttpResponse &response, const ApiError &error);
    static Handler guarded(Handler handler);
};

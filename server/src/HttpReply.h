// SPDX-License-Identifier: MIT
#pragma once

#include <nlohmann/json_fwd.hpp>

#include <functional>

class ApiError;
namespace httplib {
struct Request;
struct Response;
} // namespace httplib

// JSON replies, and the wrapper that turns every refusal or fault of a handler into an error body.
class HttpReply final {
public:
    using Handler = std::function<void(const httplib::Request &, httplib::Response &)>;

    HttpReply() = delete;

    static void json(httplib::Response &response, int status, const nlohmann::json &body);
    static void error(httplib::Response &response, const ApiError &error);
    static Handler guarded(Handler handler);
};

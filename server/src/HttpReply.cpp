// SPDX-License-Identifier: MIT
#include "HttpReply.h"

#include "ApiError.h"
#include "HttpRequest.h"
#include "HttpResponse.h"

#include <nlohmann/json.hpp>

#include <iostream>

void HttpReply::json(HttpResponse &response, int status, const nlohmann::json &body) {
    response.status = status;
    response.setContent(body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace),
                        "application/json");
}

void HttpReply::error(HttpResponse &response, const ApiError &error) {
    json(response, error.status(), {{"error", error.error()}, {"message", error.message()}});
}

HttpReply::Handler HttpReply::guarded(Handler handler) {
    return [handler = std::move(handler)](const HttpRequest &request, HttpResponse &response) {
        try {
            handler(request, response);
        } catch (const ApiError &refusal) {
            error(response, refusal);
        } catch (const std::exception &fault) {
            // Only the first line: database messages may go on to quote values.
            const std::string what = fault.what();
            std::cerr << "error: " << request.method << " " << request.path << ": "
                      << what.substr(0, what.find('\n')) << std::endl;
            error(response,
                  ApiError(500, "internal", "Something went wrong on the server. Please try again."));
        }
    };
}

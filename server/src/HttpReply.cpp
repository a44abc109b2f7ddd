// SPDX-License-Identifier: MIT
#include "HttpReply.h"

#include "ApiError.h"
#include "ConnectionPool.h"
#include "DatabaseError.h"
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

void HttpReply::busy(HttpResponse &response) {
    error(response, ApiError(503, "busy", "The server is busy. Please try again in a moment."));
    response.headers.emplace_back("Retry-After", "5");
}

HttpReply::Handler HttpReply::guarded(Handler handler) {
    return [handler = std::move(handler)](const HttpRequest &request, HttpResponse &response) {
        const ConnectionPool::Request databaseTime;
        try {
            handler(request, response);
        } catch (const ApiError &refusal) {
            error(response, refusal);
        } catch (const std::exception &fault) {
            // Only the first line: database messages may go on to quote values.
            const std::string what = fault.what();
            std::cerr << "error: " << request.method << " " << request.path << ": "
                      << what.substr(0, what.find('\n')) << std::endl;
            // A database that stopped answering, or is not there, may be back soon.
            const auto *database = dynamic_cast<const DatabaseError *>(&fault);
            if (database && database->isAway())
                busy(response);
            else
                error(response,
                      ApiError(500, "internal", "Something went wrong on the server. Please try again."));
        }
    };
}

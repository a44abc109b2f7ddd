// SPDX-License-Identifier: MIT
#include "ApiError.h"

ApiError::ApiError(int status, std::string error, std::string message)
    : std::runtime_error(error)
    , m_status(status)
    , m_error(std::move(error))
    , m_message(std::move(message)) {}

ApiError ApiError::badRequest(const std::string &message) {
    return ApiError(400, "bad_request", message);
}

ApiError ApiError::tooLarge() {
    return ApiError(413, "too_large", "The request is too large.");
}

ApiError ApiError::unauthorized() {
    return ApiError(401, "unauthorized", "Your session has ended. Please sign in again.");
}

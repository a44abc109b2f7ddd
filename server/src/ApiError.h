// SPDX-License-Identifier: MIT
#pragma once

#include <stdexcept>
#include <string>

// A refusal that becomes an HTTP reply with the body {"error", "message"}.
class ApiError final : public std::runtime_error {
public:
    ApiError(int status, std::string error, std::string message);

    int status() const { return m_status; }
    const std::string &error() const { return m_error; }
    const std::string &message() const { return m_message; }

    static ApiError badRequest(const std::string &message = "The request was not understood.");
    static ApiError tooLarge();
    static ApiError unauthorized();

private:
    int m_status;
    std::string m_error;
    std::string m_message;
};

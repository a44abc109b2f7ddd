// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>

class RateLimiter;
class Sessions;
class SpeechVendors;
namespace httplib {
class Server;
struct Request;
struct Response;
} // namespace httplib

// "/api/stt-token": a short-lived key of a speech service for a signed-in account.
class SpeechTokenApi final {
public:
    SpeechTokenApi(const Sessions &sessions, const RateLimiter &limiter, const SpeechVendors &vendors,
                   std::int64_t requestsPerAccount);

    void install(httplib::Server &server);

private:
    void issue(const httplib::Request &request, httplib::Response &response) const;

    const Sessions &m_sessions;
    const RateLimiter &m_limiter;
    const SpeechVendors &m_vendors;
    std::int64_t m_requestsPerAccount;
};

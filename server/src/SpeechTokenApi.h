// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>

class WallClock;
class OutsideCalls;
class RateLimiter;
class Sessions;
class SpeechVendors;
class HttpRouter;
struct HttpRequest;
struct HttpResponse;

// "/api/stt-token": a short-lived key of a speech service for a signed-in account.
class SpeechTokenApi final {
public:
    // Every argument except the limit is kept by reference, so each object must outlive this one.
    SpeechTokenApi(const Sessions &sessions, const RateLimiter &limiter, const SpeechVendors &vendors,
                   OutsideCalls &calls, std::int64_t requestsPerAccount, const WallClock &clock);

    // The installed handler captures `this`, so this object must stay alive while the router
    // serves requests.
    void install(HttpRouter &router);

private:
    void issue(const HttpRequest &request, HttpResponse &response) const;

    const Sessions &m_sessions;
    const RateLimiter &m_limiter;
    OutsideCalls &m_calls;
    const SpeechVendors &m_vendors;
    // Per-account limit passed to the rate limiter under the key "stt:" plus the account id.
    std::int64_t m_requestsPerAccount;
    const WallClock &m_clock;
};

// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>

class LanguageModel;
class WallClock;
class OutsideCalls;
class RateLimiter;
class Sessions;
class HttpRouter;
struct HttpRequest;
struct HttpResponse;

// "/api/refine": a dictation rewritten by the language model, with the screen text as context.
class RefineApi final {
public:
    RefineApi(const Sessions &sessions, const RateLimiter &limiter, const LanguageModel &model,
              OutsideCalls &calls, std::int64_t requestsPerAccount, const WallClock &clock);

    void install(HttpRouter &router);

private:
    void refine(const HttpRequest &request, HttpResponse &response) const;

    const Sessions &m_sessions;
    const RateLimiter &m_limiter;
    OutsideCalls &m_calls;
    const LanguageModel &m_model;
    std::int64_t m_requestsPerAccount;
    const WallClock &m_clock;
};

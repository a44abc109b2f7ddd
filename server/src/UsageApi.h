// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>

class WallClock;
class RateLimiter;
class Sessions;
class UsageLedger;
class HttpRouter;
struct HttpRequest;
struct HttpResponse;

// "/api/words" (delivered sessions: counted, answered with the counters) and "/api/telemetry"
// (failed and cancelled sessions: stored only). A report that can never be accepted gets 400.
class UsageApi final {
public:
    UsageApi(const Sessions &sessions, const UsageLedger &ledger, const RateLimiter &limiter,
             std::int64_t reportsPerAccount, const WallClock &clock);

    void install(HttpRouter &router);

private:
    void report(const HttpRequest &request, HttpResponse &response, bool words) const;

    const Sessions &m_sessions;
    const UsageLedger &m_ledger;
    const RateLimiter &m_limiter;
    std::int64_t m_reportsPerAccount;
    const WallClock &m_clock;
};

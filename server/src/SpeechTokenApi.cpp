// SPDX-License-Identifier: MIT
#include "SpeechTokenApi.h"

#include "HttpReply.h"
#include "HttpRequest.h"
#include "HttpResponse.h"
#include "HttpRouter.h"
#include "OutsideCalls.h"
#include "RateLimiter.h"
#include "RequestBody.h"
#include "Sessions.h"
#include "SpeechVendors.h"
#include "WallClock.h"

#include <nlohmann/json.hpp>

SpeechTokenApi::SpeechTokenApi(const Sessions &sessions, const RateLimiter &limiter,
                               const SpeechVendors &vendors, OutsideCalls &calls,
                               std::int64_t requestsPerAccount, const WallClock &clock)
    : m_sessions(sessions)
    , m_limiter(limiter)
    , m_calls(calls)
    , m_vendors(vendors)
    , m_requestsPerAccount(requestsPerAccount)
    , m_clock(clock) {}

// The route is registered for HttpRouter::Threads::outside; issue makes an outbound HTTP call to
// the speech service through SpeechVendors::mint.
void SpeechTokenApi::install(HttpRouter &router) {
    router.route("POST", "/api/stt-token",
                 HttpReply::guarded([this](const HttpRequest &request, HttpResponse &response) {
                     issue(request, response);
                 }),
                 HttpRouter::Threads::outside);
}

// All checks that can reject the request come first: the session from the Authorization header, a
// body of at most 64 KiB, and a valid provider. Only then are the OutsideCalls hold and the
// "stt:"+account rate-limit count taken, so a malformed request costs the account nothing.
void SpeechTokenApi::issue(const HttpRequest &request, HttpResponse &response) const {
    const std::int64_t now = m_clock.now();
    const auto session = m_sessions.require(request.header("Authorization"), now);
    const auto body = RequestBody::object(request, 64 * 1024);
    const std::string provider = m_vendors.choose(
        RequestBody::optionalText(body, "provider", 32, RequestBody::Characters::Identifier));
    // The hold lives until this method returns, so it covers the vendor call in mint.
    const OutsideCalls::Hold hold = m_calls.enter(session.accountId);
    m_limiter.take({{"stt:" + session.accountId, m_requestsPerAccount}}, now);
    const auto credential = m_vendors.mint(provider);
    // Only the short-lived token leaves the server; the master key stays inside SpeechVendors.
    HttpReply::json(response, 200,
                    {{"provider", credential.provider},
                     {"token", credential.token},
                     {"expiresInSeconds", credential.expiresInSeconds}});
}

// SPDX-License-Identifier: MIT
#include "SpeechTokenApi.h"

#include "HttpReply.h"
#include "RateLimiter.h"
#include "RequestBody.h"
#include "Sessions.h"
#include "SpeechVendors.h"
#include "UtcTime.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

SpeechTokenApi::SpeechTokenApi(const Sessions &sessions, const RateLimiter &limiter,
                               const SpeechVendors &vendors, std::int64_t requestsPerAccount)
    : m_sessions(sessions)
    , m_limiter(limiter)
    , m_vendors(vendors)
    , m_requestsPerAccount(requestsPerAccount) {}

void SpeechTokenApi::install(httplib::Server &server) {
    server.Post("/api/stt-token",
                HttpReply::guarded([this](const httplib::Request &request, httplib::Response &response) {
                    issue(request, response);
                }));
}

void SpeechTokenApi::issue(const httplib::Request &request, httplib::Response &response) const {
    const std::int64_t now = UtcTime::now();
    const auto session = m_sessions.require(request.get_header_value("Authorization"), now);
    const auto body = RequestBody::object(request, 64 * 1024);
    const std::string provider = m_vendors.choose(
        RequestBody::optionalText(body, "provider", 32, RequestBody::Characters::Identifier));
    m_limiter.take({{"stt:" + session.accountId, m_requestsPerAccount}}, now);
    const auto credential = m_vendors.mint(provider);
    HttpReply::json(response, 200,
                    {{"provider", credential.provider},
                     {"token", credential.token},
                     {"expiresInSeconds", credential.expiresInSeconds}});
}

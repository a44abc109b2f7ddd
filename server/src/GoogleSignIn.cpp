// SPDX-License-Identifier: MIT
#include "GoogleSignIn.h"

#include "ApiError.h"
#include "Crypto.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <algorithm>

namespace {

ApiError refused() {
    return ApiError(401, "google_refused", "Google sign-in could not be verified. Please try again.");
}

// aud may be one string or an array; an array matches when any string element is a configured
// client ID, and non-string values never match.
bool audienceMatches(const nlohmann::json &aud, const std::vector<std::string> &clientIds) {
    const auto accepted = [&](const nlohmann::json &value) {
        return value.is_string() &&
               std::find(clientIds.begin(), clientIds.end(), value.get<std::string>()) != clientIds.end();
    };
    if (aud.is_array())
        return std::any_of(aud.begin(), aud.end(), accepted);
    return accepted(aud);
}

} // namespace

GoogleSignIn::GoogleSignIn(const std::string &tokenUrl, std::vector<std::string> clientIds,
                           std::string clientSecret, long timeoutSeconds)
    : m_endpoint(tokenUrl)
    , m_clientIds(std::move(clientIds))
    , m_clientSecret(std::move(clientSecret))
    , m_timeout(timeoutSeconds) {}

GoogleSignIn::Identity GoogleSignIn::exchange(const std::string &code, const std::string &verifier,
                                              const std::string &redirectUri, std::int64_t now) const {
    // With no client IDs there is nothing to present, and front() below needs at least one.
    if (!configured())
        throw ApiError(503, "google_unavailable", "Google sign-in isn't available on this server.");
    // The first configured client ID is the one presented; the others only widen which audiences
    // an id_token may carry.
    httplib::Params form{{"code", code},
                         {"code_verifier", verifier},
                         {"redirect_uri", redirectUri},
                         {"client_id", m_clientIds.front()},
                         {"grant_type", "authorization_code"}};
    if (!m_clientSecret.empty())
        form.emplace("client_secret", m_clientSecret);
    const auto reply = m_endpoint.client(m_timeout)->Post(m_endpoint.path(""), form);
    // A failing token endpoint is not a refusal of this user's sign-in.
    if (!reply || reply->status >= 500)
        throw ApiError(502, "google_unreachable", "Couldn't reach Google. Please try again.");
    // Any other non-200 status is taken as Google refusing this code, a 401 rather than a 502.
    if (reply->status != 200)
        throw refused();
    // Parsing without exceptions: malformed JSON yields a discarded value, which fails the
    // is_object() test.
    const auto body = nlohmann::json::parse(reply->body, nullptr, false);
    if (!body.is_object() || !body.contains("id_token") || !body["id_token"].is_string())
        throw ApiError(502, "google_bad_reply", "Google sent an unexpected reply. Please try again.");
    return identityFromIdToken(body["id_token"].get<std::string>(), now);
}

GoogleSignIn::Identity GoogleSignIn::identityFromIdToken(const std::string &idToken, std::int64_t now) const {
    // The token came straight from Google over TLS, so its claims are read without checking the
    // signature; audience, issuer and expiry are still checked.
    const auto firstDot = idToken.find('.');
    const auto lastDot = idToken.rfind('.');
    // The token needs at least two dots; the payload lies between the first and the last, so
    // "h.p.s" gives "p".
    if (firstDot == std::string::npos || firstDot == lastDot)
        throw refused();
    const auto payload =
        Crypto::base64UrlDecode(std::string_view(idToken).substr(firstDot + 1, lastDot - firstDot - 1));
    // Bad Base64url and bad JSON both end as a non-object and so as a refusal.
    const auto claims = payload ? nlohmann::json::parse(*payload, nullptr, false) : nlohmann::json();
    if (!claims.is_object())
        throw refused();
    // Missing claims default to JSON null, which fails every type test below.
    const auto iss = claims.value("iss", nlohmann::json());
    const auto exp = claims.value("exp", nlohmann::json());
    const auto sub = claims.value("sub", nlohmann::json());
    const auto email = claims.value("email", nlohmann::json());
    const bool issuerOk = iss == "https://accounts.google.com" || iss == "accounts.google.com";
    // exp must be a number strictly greater than now; a token expiring exactly at now is refused.
    const bool live = exp.is_number() && exp.get<double>() > static_cast<double>(now);
    // The subject must be a non-empty string of at most 255 characters.
    if (!issuerOk || !live || !audienceMatches(claims.value("aud", nlohmann::json()), m_clientIds) ||
        !sub.is_string() || sub.get<std::string>().empty() || sub.get<std::string>().size() > 255 ||
        !email.is_string())
        throw refused();
    const auto verified = claims.value("email_verified", nlohmann::json());
    // Accepts the boolean true or the string "true"; anything else, a missing claim included, gets
    // its own 401 code, apart from google_refused.
    if (verified != true && verified != "true")
        throw ApiError(401, "email_unverified", "Your Google account's e-mail address isn't verified.");
    return {sub.get<std::string>(), email.get<std::string>()};
}

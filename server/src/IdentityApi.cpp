// SPDX-License-Identifier: MIT
#include "IdentityApi.h"

#include "ApiError.h"
#include "ClientAddress.h"
#include "ConnectionPool.h"
#include "Crypto.h"
#include "Database.h"
#include "EmailAddress.h"
#include "GoogleSignIn.h"
#include "HttpReply.h"
#include "HttpRequest.h"
#include "HttpResponse.h"
#include "HttpRouter.h"
#include "LoginCodes.h"
#include "Mailer.h"
#include "RateLimiter.h"
#include "RequestBody.h"
#include "WallClock.h"

#include <nlohmann/json.hpp>

#include <iostream>

namespace {

constexpr std::size_t kBodyLimit = 64 * 1024;
using Chars = RequestBody::Characters;

std::string emailOf(const nlohmann::json &body) {
    const auto address = EmailAddress::normalized(RequestBody::text(body, "email", 320, Chars::Prose));
    if (!address)
        throw ApiError(400, "invalid_email", "Please enter a valid e-mail address.");
    return *address;
}

Sessions::Device deviceOf(const nlohmann::json &body) {
    const nlohmann::json &device = RequestBody::member(body, "device");
    if (!device.is_object())
        throw ApiError::badRequest("\"device\" must be an object.");
    Sessions::Device result{RequestBody::text(device, "id", 64, Chars::Identifier),
                            RequestBody::text(device, "platform", 32, Chars::Identifier),
                            RequestBody::text(device, "name", 64, Chars::Label)};
    if (result.id.empty() || result.platform.empty())
        throw ApiError::badRequest("\"device\" needs an id and a platform.");
    return result;
}

// The consent version, once "agreedToTerms" is the string "true".
std::string consentOf(const nlohmann::json &body) {
    const auto agreed = body.find("agreedToTerms");
    if (agreed == body.end() || *agreed != "true")
        throw ApiError(400, "consent_required",
                       "Please agree to the Terms of Service and Privacy Policy to continue.");
    const std::string version = RequestBody::text(body, "consentVersion", 64, Chars::Identifier);
    if (version.empty())
        throw ApiError::badRequest("\"consentVersion\" must not be empty.");
    return version;
}

std::string minutesText(std::int64_t seconds) {
    const std::int64_t minutes = std::max<std::int64_t>(1, (seconds + 59) / 60);
    return std::to_string(minutes) + (minutes == 1 ? " minute" : " minutes");
}

} // namespace

IdentityApi::IdentityApi(ConnectionPool &pool, const Sessions &sessions, const LoginCodes &codes,
                         const RateLimiter &limiter, Mailer &mailer, const GoogleSignIn &google,
                         Limits limits, const WallClock &clock)
    : m_pool(pool)
    , m_sessions(sessions)
    , m_codes(codes)
    , m_limiter(limiter)
    , m_mailer(mailer)
    , m_google(google)
    , m_limits(limits)
    , m_clock(clock) {}

void IdentityApi::install(HttpRouter &router) {
    using namespace std::placeholders;
    // Sending the mail and asking Google wait on outside services, on threads of their own.
    router.route("POST", "/api/email-request",
                 HttpReply::guarded(std::bind(&IdentityApi::requestCode, this, _1, _2)),
                 HttpRouter::Threads::signIn);
    router.route("POST", "/api/email-verify",
                 HttpReply::guarded(std::bind(&IdentityApi::verifyCode, this, _1, _2)));
    router.route("POST", "/api/auth",
                 HttpReply::guarded(std::bind(&IdentityApi::signInWithGoogle, this, _1, _2)),
                 HttpRouter::Threads::signIn);
    router.route("GET", "/api/session", HttpReply::guarded(std::bind(&IdentityApi::probe, this, _1, _2)));
    router.route("DELETE", "/api/session", HttpReply::guarded(std::bind(&IdentityApi::logout, this, _1, _2)));
}

void IdentityApi::requestCode(const HttpRequest &request, HttpResponse &response) {
    const auto body = RequestBody::object(request, kBodyLimit);
    const std::string email = emailOf(body);
    const std::int64_t now = m_clock.now();
    m_limiter.take(
        {{"code-address:" + email, m_limits.codeRequestsPerAddress},
         {"code-client:" + ClientAddress::group(request.clientAddress), m_limits.codeRequestsPerClient}},
        now);
    const std::string code = Crypto::randomDigits(6);
    m_pool.withConnection([&](Database &db) {
        LoginCodes::store(db, email, m_codes.hash(email, code), now + m_limits.codeLifetimeSeconds);
    });
    try {
        m_mailer.send(email, "Your Quillora sign-in code",
                      "Your Quillora sign-in code is " + code + ".\r\n\r\nIt expires in " +
                          minutesText(m_limits.codeLifetimeSeconds) +
                          ". If you did not ask for it, you can ignore this message.\r\n");
    } catch (const std::exception &failure) {
        std::cerr << "error: mail: " << failure.what() << std::endl;
        throw ApiError(502, "mail_failed", "We couldn't send the code. Please try again.");
    }
    HttpReply::json(response, 200, nlohmann::json::object());
}

void IdentityApi::verifyCode(const HttpRequest &request, HttpResponse &response) {
    const auto body = RequestBody::object(request, kBodyLimit);
    const std::string email = emailOf(body);
    const std::string code = RequestBody::text(body, "code", 16, Chars::Identifier);
    if (code.size() != 6 || code.find_first_not_of("0123456789") != std::string::npos)
        throw ApiError::badRequest("The code must be six digits.");
    const std::string consentVersion = consentOf(body);
    const Sessions::Device device = deviceOf(body);
    const std::int64_t now = m_clock.now();
    LoginCodes::Verdict verdict{LoginCodes::Verdict::Outcome::refused};
    const auto reply = signIn(
        [&](Database &db) -> std::optional<Accounts::Account> {
            verdict = m_codes.consume(db, email, code, now);
            if (verdict.outcome != LoginCodes::Verdict::Outcome::accepted)
                return std::nullopt;
            return Accounts::findOrCreateByEmail(db, email, now);
        },
        device, consentVersion, now);
    if (verdict.outcome == LoginCodes::Verdict::Outcome::locked)
        throw RateLimiter::refusal(verdict.retryAfter);
    if (reply.is_null())
        throw ApiError(401, "invalid_code", "That code is incorrect or has expired.");
    HttpReply::json(response, 200, reply);
}

void IdentityApi::signInWithGoogle(const HttpRequest &request, HttpResponse &response) {
    const auto body = RequestBody::object(request, kBodyLimit);
    if (RequestBody::text(body, "provider", 32, Chars::Identifier) != "google")
        throw ApiError::badRequest("Unknown sign-in provider.");
    const std::string code = RequestBody::text(body, "code", 2048, Chars::Opaque);
    const std::string verifier = RequestBody::text(body, "verifier", 256, Chars::Opaque);
    const std::string redirectUri = RequestBody::text(body, "redirectUri", 2048, Chars::Url);
    const std::string consentVersion = consentOf(body);
    const Sessions::Device device = deviceOf(body);
    if (code.empty() || verifier.empty() || redirectUri.empty())
        throw ApiError::badRequest();
    const std::int64_t now = m_clock.now();
    m_limiter.take(
        {{"auth-client:" + ClientAddress::group(request.clientAddress), m_limits.authRequestsPerClient}},
        now);
    const GoogleSignIn::Identity identity = m_google.exchange(code, verifier, redirectUri, now);
    const auto email = EmailAddress::normalized(identity.email);
    if (!email)
        throw ApiError(401, "google_refused", "Your Google account's e-mail address can't be used here.");
    const auto reply =
        signIn([&](Database &db) { return Accounts::linkGoogle(db, identity.subject, *email, now); }, device,
               consentVersion, now);
    if (reply.is_null())
        throw ApiError(401, "google_conflict", "This e-mail address is linked to another Google account.");
    HttpReply::json(response, 200, reply);
}

nlohmann::json IdentityApi::signIn(const std::function<std::optional<Accounts::Account>(Database &)> &account,
                                   const Sessions::Device &device, const std::string &consentVersion,
                                   std::int64_t now) {
    nlohmann::json reply;
    bool disabled = false;
    m_pool.transaction([&](Database &db) {
        reply = nullptr;
        const auto found = account(db);
        if (!found)
            return;
        disabled =
            db.execute("SELECT disabled FROM accounts WHERE id = $1", {found->id}).rows.at(0).at(0) != "0";
        if (disabled)
            return;
        Accounts::recordConsent(db, found->id, consentVersion, now);
        reply = {{"token", m_sessions.open(db, found->id, device, now)}, {"email", found->email}};
    });
    if (disabled)
        throw ApiError(403, "account_disabled", "This account is disabled.");
    return reply;
}

void IdentityApi::probe(const HttpRequest &request, HttpResponse &response) const {
    const auto session = m_sessions.authenticate(request.header("Authorization"), m_clock.now());
    if (!session)
        throw ApiError::unauthorized();
    HttpReply::json(response, 200, {{"email", session->email}});
}

void IdentityApi::logout(const HttpRequest &request, HttpResponse &response) const {
    const std::int64_t now = m_clock.now();
    const auto session = m_sessions.authenticate(request.header("Authorization"), now);
    if (!session || !m_sessions.revoke(session->id, now))
        throw ApiError::unauthorized();
    HttpReply::json(response, 200, nlohmann::json::object());
}

// SPDX-License-Identifier: MIT
#pragma once

#include "Accounts.h"
#include "Sessions.h"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <functional>

// Forward declarations only: the members below are references, so this header needs none of these
// definitions.
class WallClock;
class ConnectionPool;
class Database;
class GoogleSignIn;
class LoginCodes;
class Mailer;
class RateLimiter;
class HttpRouter;
struct HttpRequest;
struct HttpResponse;

// "/api/email-request", "/api/email-verify", "/api/auth" and "/api/session".
class IdentityApi final {
public:
    // Counts and a lifetime in seconds, held by value in `m_limits` and fixed for the object's
    // life.
    struct Limits {
        std::int64_t codeLifetimeSeconds;
        std::int64_t codeRequestsPerAddress;
        std::int64_t codeRequestsPerClient;
        std::int64_t authRequestsPerClient;
    };

    // Keeps references to every collaborator rather than copies, so each passed object must
    // outlive this one; only `limits` is copied.
    IdentityApi(ConnectionPool &pool, const Sessions &sessions, const LoginCodes &codes,
                const RateLimiter &limiter, Mailer &mailer, const GoogleSignIn &google, Limits limits,
                const WallClock &clock);

    void install(HttpRouter &router);

private:
    // The request handlers; `probe` and `logout` are const and so cannot change the members they
    // reach through.
    void requestCode(const HttpRequest &request, HttpResponse &response);
    void verifyCode(const HttpRequest &request, HttpResponse &response);
    void signInWithGoogle(const HttpRequest &request, HttpResponse &response);
    void probe(const HttpRequest &request, HttpResponse &response) const;
    void logout(const HttpRequest &request, HttpResponse &response) const;

    // Runs `account` and opens the session in one transaction; false from `account` refuses.
    nlohmann::json signIn(const std::function<std::optional<Accounts::Account>(Database &)> &account,
                          const Sessions::Device &device, const std::string &consentVersion,
                          std::int64_t now);

    // Reference members: the object cannot be reassigned, and each referred object must stay alive
    // as long as it does.
    ConnectionPool &m_pool;
    const Sessions &m_sessions;
    const LoginCodes &m_codes;
    const RateLimiter &m_limiter;
    Mailer &m_mailer;
    const GoogleSignIn &m_google;
    Limits m_limits;
    const WallClock &m_clock;
};

// SPDX-License-Identifier: MIT
#include "Sessions.h"

#include "ApiError.h"
#include "ConnectionPool.h"
#include "Crypto.h"
#include "Database.h"
#include "TokenSigner.h"

namespace {

// Writing last_seen on every request would turn each probe into a write.
constexpr std::int64_t kLastSeenGranularity = 3600;

} // namespace

// idleSeconds bounds the gap between a session's last_seen and the current time; authenticate()
// refuses a session once the gap exceeds it.
Sessions::Sessions(ConnectionPool &pool, const TokenSigner &signer, std::int64_t idleSeconds)
    : m_pool(pool)
    , m_signer(signer)
    , m_idleSeconds(idleSeconds) {}

std::string Sessions::open(Database &db, const std::string &accountId, const Device &device,
                           std::int64_t now) const {
    // Revoking every live session of the account on this platform before the insert is what keeps
    // one live session per account and platform: a sign-in on a second device of the same platform
    // ends the first device's session.
    db.execute(
        "UPDATE sessions SET revoked_at = $1 WHERE account_id = $2 AND device_platform = $3 AND revoked_at "
        "IS NULL",
        {now, accountId, device.platform});
    const std::string sessionId = Crypto::randomUuid();
    // $6 fills both created_at and last_seen, so a new session starts as just seen.
    db.execute("INSERT INTO sessions (id, account_id, device_id, device_platform, device_name, created_at, "
               "last_seen) VALUES ($1, $2, $3, $4, $5, $6, $6)",
               {sessionId, accountId, device.id, device.platform, device.name, now});
    return m_signer.sign(accountId, sessionId, now);
}

std::optional<Sessions::Session> Sessions::authenticate(const std::string &authorization,
                                                        std::int64_t now) const {
    static const std::string prefix = "Bearer ";
    // rfind at position 0 is a prefix test, and it is case-sensitive, so a header "bearer TOKEN"
    // yields no session.
    if (authorization.rfind(prefix, 0) != 0)
        return std::nullopt;
    const auto claims = m_signer.verify(std::string_view(authorization).substr(prefix.size()));
    if (!claims)
        return std::nullopt;
    std::optional<Session> session;
    m_pool.withConnection([&](Database &db) {
        const auto rows =
            db.execute("SELECT s.account_id, s.last_seen, a.email, a.disabled FROM sessions s JOIN "
                       "accounts a ON a.id = s.account_id WHERE s.id = $1 AND s.revoked_at IS NULL",
                       {claims->sessionId})
                .rows;
        // A token whose account differs from the session row's account is refused even when its
        // signature verifies.
        if (rows.empty() || rows[0][0] != claims->accountId)
            return;
        // A null last_seen reads as 0, which makes the gap equal to now, so the session has lapsed
        // whenever now exceeds the idle limit.
        const std::int64_t lastSeen = std::stoll(rows[0][1].value_or("0"));
        if (now - lastSeen > m_idleSeconds)
            return;
        // last_seen is rewritten only when it is more than an hour stale: with last_seen 1000, a
        // request at 4600 writes nothing and one at 4601 writes 4601.
        if (now - lastSeen > kLastSeenGranularity)
            db.execute("UPDATE sessions SET last_seen = $1 WHERE id = $2", {now, claims->sessionId});
        // A disabled account still yields a session here, so require() can answer 403 rather than
        // 401; anything but "0" in the disabled column counts as disabled.
        session = Session{claims->sessionId, claims->accountId, rows[0][2].value_or(""), rows[0][3] != "0"};
    });
    return session;
}

Sessions::Session Sessions::require(const std::string &authorization, std::int64_t now) const {
    const auto session = authenticate(authorization, now);
    if (!session)
        throw ApiError::unauthorized();
    if (session->accountDisabled)
        throw ApiError(403, "account_disabled", "This account is disabled.");
    return *session;
}

bool Sessions::revoke(const std::string &sessionId, std::int64_t now) const {
    bool revoked = false;
    m_pool.withConnection([&](Database &db) {
        // False both when the session was already revoked and when no row has this id.
        revoked = db.execute("UPDATE sessions SET revoked_at = $1 WHERE id = $2 AND revoked_at IS NULL",
                             {now, sessionId})
                      .affected == 1;
    });
    return revoked;
}

// SPDX-License-Identifier: MIT
#include "LoginCodes.h"

#include "Crypto.h"
#include "Database.h"

#include <algorithm>

namespace {

using Outcome = LoginCodes::Verdict::Outcome;

// The wait after the n-th wrong code of a day: none for one code's worth of tries, then a minute,
// doubling with each further failure.
std::int64_t backOff(std::int64_t failures) {
    if (failures <= LoginCodes::maxTries)
        return 0;
    return std::int64_t(60) << std::min<std::int64_t>(failures - LoginCodes::maxTries - 1, 10);
}

std::int64_t number(const std::optional<std::string> &text) {
    return std::stoll(text.value_or("0"));
}

} // namespace

LoginCodes::LoginCodes(std::string hashKey, std::int64_t failuresPerDay)
    : m_hashKey(std::move(hashKey))
    , m_failuresPerDay(failuresPerDay) {}

std::string LoginCodes::hash(const std::string &email, const std::string &code) const {
    return Crypto::hex(Crypto::hmacSha256(m_hashKey, "login-code\n" + email + "\n" + code));
}

void LoginCodes::store(Database &db, const std::string &email, const std::string &codeHash,
                       std::int64_t expiresAt) {
    db.execute(
        "INSERT INTO login_codes (email, code_hash, expires_at, failed_attempts) VALUES ($1, $2, $3, 0) "
        "ON CONFLICT (email) DO UPDATE SET code_hash = excluded.code_hash, expires_at = excluded.expires_at, "
        "failed_attempts = 0",
        {email, codeHash, expiresAt});
}

LoginCodes::Verdict LoginCodes::consume(Database &db, const std::string &email, const std::string &code,
                                        std::int64_t now) const {
    // Without a live code there is nothing to guess, and nothing to count.
    if (db.execute("SELECT 1 FROM login_codes WHERE email = $1 AND expires_at > $2 AND failed_attempts < $3",
                   {email, now, std::int64_t(maxTries)})
            .rows.empty())
        return {Outcome::refused};
    // The address's failure row stays locked until commit: its tries are judged one after another.
    const auto guard =
        db.execute(
              "INSERT INTO code_failures (email, failures, window_start, next_try_at) VALUES ($1, 0, $2, 0) "
              "ON CONFLICT (email) DO UPDATE SET email = excluded.email "
              "RETURNING failures, window_start, next_try_at",
              {email, now})
            .rows.at(0);
    const bool dayOver = number(guard[1]) + failureWindowSeconds <= now;
    const std::int64_t failures = dayOver ? 0 : number(guard[0]);
    const std::int64_t windowStart = dayOver ? now : number(guard[1]);
    if (failures >= m_failuresPerDay)
        return {Outcome::locked, windowStart + failureWindowSeconds - now};
    if (number(guard[2]) > now)
        return {Outcome::locked, number(guard[2]) - now};

    // Counted first, compared after: a code is never compared more than maxTries times.
    const auto counted =
        db.execute("UPDATE login_codes SET failed_attempts = failed_attempts + 1 WHERE email = $1 "
                   "AND expires_at > $2 AND failed_attempts < $3 RETURNING code_hash",
                   {email, now, std::int64_t(maxTries)})
            .rows;
    if (counted.empty())
        return {Outcome::refused};
    if (Crypto::equalConstantTime(counted[0][0].value_or(""), hash(email, code))) {
        db.execute("DELETE FROM login_codes WHERE email = $1", {email});
        return {Outcome::accepted};
    }
    db.execute("UPDATE code_failures SET failures = $2, window_start = $3, next_try_at = $4 WHERE email = $1",
               {email, failures + 1, windowStart, now + backOff(failures + 1)});
    return {Outcome::refused};
}

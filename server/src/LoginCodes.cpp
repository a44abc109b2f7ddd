// SPDX-License-Identifier: MIT
#include "LoginCodes.h"

#include "Crypto.h"
#include "Database.h"

LoginCodes::LoginCodes(std::string hashKey)
    : m_hashKey(std::move(hashKey)) {}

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

bool LoginCodes::consume(Database &db, const std::string &email, const std::string &code,
                         std::int64_t now) const {
    db.execute("DELETE FROM login_codes WHERE email = $1 AND expires_at <= $2", {email, now});
    // Deleting by the matching hash lets exactly one of two simultaneous tries win.
    if (db.execute("DELETE FROM login_codes WHERE email = $1 AND code_hash = $2", {email, hash(email, code)})
            .affected == 1)
        return true;
    const auto tries =
        db.execute("UPDATE login_codes SET failed_attempts = failed_attempts + 1 WHERE email = $1 "
                   "RETURNING failed_attempts",
                   {email})
            .rows;
    if (!tries.empty() && std::stoi(tries[0][0].value_or("0")) >= maxWrongTries)
        db.execute("DELETE FROM login_codes WHERE email = $1", {email});
    return false;
}

// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <optional>
#include <string>

class ConnectionPool;
class Database;
class TokenSigner;

// Session rows and the tokens that name them. One live session per account and device platform.
class Sessions final {
public:
    struct Device {
        std::string id;
        std::string platform;
        std::string name;
    };
    struct Session {
        std::string id;
        std::string accountId;
        std::string email;
        bool accountDisabled = false;
    };

    Sessions(ConnectionPool &pool, const TokenSigner &signer, std::int64_t idleSeconds);

    // Revokes the account's earlier sessions on the device's platform and opens a new one; returns
    // its token. Runs inside the caller's transaction.
    std::string open(Database &db, const std::string &accountId, const Device &device,
                     std::int64_t now) const;
    // The live session of an "Authorization: Bearer TOKEN" header value, or none.
    std::optional<Session> authenticate(const std::string &authorization, std::int64_t now) const;
    // As authenticate(), but a missing session is a 401 ApiError and a disabled account a 403.
    Session require(const std::string &authorization, std::int64_t now) const;
    // False when the session was already revoked.
    bool revoke(const std::string &sessionId, std::int64_t now) const;

private:
    ConnectionPool &m_pool;
    const TokenSigner &m_signer;
    std::int64_t m_idleSeconds;
};

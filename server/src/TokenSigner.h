// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Session tokens: base64url(header) "." base64url({"sub", "sid", "iat"}) "." base64url(HMAC-SHA-256).
// The application reads "sub" from the middle part, so this form is part of the contract.
class TokenSigner final {
public:
    struct Claims {
        std::string accountId;
        std::string sessionId;
    };

    explicit TokenSigner(std::string key);

    std::string sign(const std::string &accountId, const std::string &sessionId, std::int64_t issuedAt) const;
    // None for anything malformed, truncated or badly signed.
    std::optional<Claims> verify(std::string_view token) const;

private:
    std::string m_key;
};

// SPDX-License-Identifier: MIT
#include "TokenSigner.h"

#include "Crypto.h"

#include <nlohmann/json.hpp>

namespace {

// Built once, on first use. verify compares a token's first part byte for byte with this text, so
// only this exact HS256 header is accepted.
const std::string &encodedHeader() {
    static const std::string header = Crypto::base64UrlEncode(R"({"alg":"HS256","typ":"JWT"})");
    return header;
}

} // namespace

TokenSigner::TokenSigner(std::string key)
    : m_key(std::move(key)) {}

std::string TokenSigner::sign(const std::string &accountId, const std::string &sessionId,
                              std::int64_t issuedAt) const {
    // nlohmann::json sorts object keys, so the payload always serializes as
    // {"iat":…,"sid":…,"sub":…}.
    const nlohmann::json payload = {{"sub", accountId}, {"sid", sessionId}, {"iat", issuedAt}};
    const std::string signedPart = encodedHeader() + "." + Crypto::base64UrlEncode(payload.dump());
    return signedPart + "." + Crypto::base64UrlEncode(Crypto::hmacSha256(m_key, signedPart));
}

std::optional<TokenSigner::Claims> TokenSigner::verify(std::string_view token) const {
    // Tokens longer than 1024 characters are refused before any decoding or HMAC work.
    if (token.size() > 1024)
        return std::nullopt;
    const auto firstDot = token.find('.');
    const auto lastDot = token.rfind('.');
    // The token is split at the first and last dot, so at least two dots are needed; any dots
    // between them end up in the payload part.
    if (firstDot == std::string_view::npos || firstDot == lastDot)
        return std::nullopt;
    const std::string_view signedPart = token.substr(0, lastDot);
    const auto signature = Crypto::base64UrlDecode(token.substr(lastDot + 1));
    // The signature over header.payload, as sent, is checked first and in constant time; the
    // header and payload are read only after it matches.
    if (!signature || !Crypto::equalConstantTime(*signature, Crypto::hmacSha256(m_key, signedPart)))
        return std::nullopt;
    if (token.substr(0, firstDot) != encodedHeader())
        return std::nullopt;
    const auto payload = Crypto::base64UrlDecode(token.substr(firstDot + 1, lastDot - firstDot - 1));
    if (!payload)
        return std::nullopt;
    const auto claims = nlohmann::json::parse(*payload, nullptr, false);
    // Only "sub" and "sid" are required and returned; "iat" isn't read here.
    if (!claims.is_object() || !claims.contains("sub") || !claims["sub"].is_string() ||
        !claims.contains("sid") || !claims["sid"].is_string())
        return std::nullopt;
    return Claims{claims["sub"].get<std::string>(), claims["sid"].get<std::string>()};
}

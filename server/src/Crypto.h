// SPDX-License-Identifier: MIT
#pragma once

#include <optional>
#include <string>
#include <string_view>

// OpenSSL-backed primitives: random bytes, HMAC-SHA-256, Base64url, UUIDs.
class Crypto final {
public:
    // Only static members; the deleted constructor keeps anyone from making an instance.
    Crypto() = delete;

    static std::string randomBytes(std::size_t count);
    static std::string randomUuid();
    static std::string randomDigits(int count);
    // Returns the raw 32-byte digest; hex() turns it into lower-case text.
    static std::string hmacSha256(std::string_view key, std::string_view data);
    static std::string hex(std::string_view bytes);
    static bool equalConstantTime(std::string_view a, std::string_view b);
    static std::string base64UrlEncode(std::string_view bytes);
    // Empty when the text holds characters outside the Base64url alphabet or has an impossible
    // length.
    static std::optional<std::string> base64UrlDecode(std::string_view text);
};

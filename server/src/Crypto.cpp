// SPDX-License-Identifier: MIT
#include "Crypto.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <stdexcept>

std::string Crypto::randomBytes(std::size_t count) {
    std::string bytes(count, '\0');
    // Failure throws rather than returning zeroed bytes; count is narrowed to int for OpenSSL.
    if (RAND_bytes(reinterpret_cast<unsigned char *>(bytes.data()), static_cast<int>(count)) != 1)
        throw std::runtime_error("the random generator failed");
    return bytes;
}

std::string Crypto::randomUuid() {
    // Bytes 6 and 8 are partly overwritten below, so 122 of the 128 bits stay random; the 32 hex
    // digits are then split 8-4-4-4-12.
    std::string b = randomBytes(16);
    b[6] = static_cast<char>((b[6] & 0x0f) | 0x40); // version 4
    b[8] = static_cast<char>((b[8] & 0x3f) | 0x80); // RFC 4122 variant
    const std::string h = hex(b);
    return h.substr(0, 8) + "-" + h.substr(8, 4) + "-" + h.substr(12, 4) + "-" + h.substr(16, 4) + "-" +
           h.substr(20);
}

std::string Crypto::randomDigits(int count) {
    std::string digits;
    while (static_cast<int>(digits.size()) < count) {
        // Rejection sampling keeps every digit equally likely.
        const auto byte = static_cast<unsigned char>(randomBytes(1)[0]);
        // 250 is the largest multiple of 10 not above 256, so each digit gets exactly 25 byte
        // values and bytes 250 to 255 are drawn again; a count of zero or less returns an empty
        // string.
        if (byte < 250)
            digits.push_back(static_cast<char>('0' + byte % 10));
    }
    return digits;
}

std::string Crypto::hmacSha256(std::string_view key, std::string_view data) {
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (!HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()),
              reinterpret_cast<const unsigned char *>(data.data()), data.size(), out, &length))
        throw std::runtime_error("HMAC failed");
    // Raw digest bytes (32 for SHA-256), not text.
    return std::string(reinterpret_cast<const char *>(out), length);
}

std::string Crypto::hex(std::string_view bytes) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(bytes.size() * 2);
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        // High nibble first: byte 0xab gives "ab", so the output is always twice the input length.
        text.push_back(digits[byte >> 4]);
        text.push_back(digits[byte & 0x0f]);
    }
    return text;
}

bool Crypto::equalConstantTime(std::string_view a, std::string_view b) {
    // A length mismatch returns at once, so lengths are not hidden; only the byte comparison takes
    // the same time wherever the bytes differ.
    return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

std::string Crypto::base64UrlEncode(std::string_view bytes) {
    // Room for 4 characters per started 3-byte group, plus the terminating NUL that
    // EVP_EncodeBlock writes.
    std::string text(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    const int length = EVP_EncodeBlock(reinterpret_cast<unsigned char *>(text.data()),
                                       reinterpret_cast<const unsigned char *>(bytes.data()),
                                       static_cast<int>(bytes.size()));
    text.resize(static_cast<std::size_t>(length));
    // One input byte encodes to four characters, two of them '=', and leaves as two.
    while (!text.empty() && text.back() == '=')
        text.pop_back();
    for (char &c : text) {
        if (c == '+')
            c = '-';
        else if (c == '/')
            c = '_';
    }
    return text;
}

std::optional<std::string> Crypto::base64UrlDecode(std::string_view text) {
    std::string standard;
    standard.reserve(text.size() + 3);
    for (const char c : text) {
        // Padding '=' and the standard '+' and '/' are rejected too, so only unpadded Base64url
        // gets through.
        if (c == '-')
            standard.push_back('+');
        else if (c == '_')
            standard.push_back('/');
        else if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
            standard.push_back(c);
        else
            return std::nullopt;
    }
    // A lone character in the last group cannot carry a whole byte.
    if (standard.size() % 4 == 1)
        return std::nullopt;
    const std::size_t padding = (4 - standard.size() % 4) % 4;
    standard.append(padding, '=');
    std::string bytes(standard.size() / 4 * 3 + 1, '\0');
    const int length = EVP_DecodeBlock(reinterpret_cast<unsigned char *>(bytes.data()),
                                       reinterpret_cast<const unsigned char *>(standard.data()),
                                       static_cast<int>(standard.size()));
    if (length < 0)
        return std::nullopt;
    // EVP_DecodeBlock counts three bytes per group, padding included, so the padding is taken off:
    // a 2-character text padded to 4 decodes to 3 and yields 1 byte.
    bytes.resize(static_cast<std::size_t>(length) - padding);
    return bytes;
}

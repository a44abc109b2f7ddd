// SPDX-License-Identifier: MIT
#pragma once

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>
#include <string>

struct HttpRequest;

// Defensive reading of JSON request bodies. Every refusal is an ApiError (400 or 413).
class RequestBody final {
public:
    enum class Characters {
        Email,      // a-z 0-9 . _ % + - @
        Identifier, // A-Z a-z 0-9 . _ -
        Opaque,     // Identifier plus / ~ + (OAuth codes and verifiers)
        Url,        // printable ASCII without quotes, spaces, angle brackets, backslash or backtick
        Label,      // Identifier plus space ( ) : + (times with a zone offset)
        Line,       // any Unicode text without control characters
        Prose,      // any Unicode text without control characters other than tab and line breaks
    };

    RequestBody() = delete;

    // The body as a JSON object: needs "Content-Type: application/json" and at most maxBytes.
    static nlohmann::json object(const HttpRequest &request, std::size_t maxBytes);

    static std::string text(const nlohmann::json &body, const char *key, std::size_t maxLength,
                            Characters allowed);
    static std::optional<std::string> optionalText(const nlohmann::json &body, const char *key,
                                                   std::size_t maxLength, Characters allowed);
    static std::int64_t count(const nlohmann::json &body, const char *key);
    static std::optional<std::int64_t> optionalCount(const nlohmann::json &body, const char *key);
    static const nlohmann::json &member(const nlohmann::json &body, const char *key);

    // Length in Unicode code points of valid UTF-8.
    static std::size_t codePoints(const std::string &text);
    static bool allowed(const std::string &text, Characters allowed);
};

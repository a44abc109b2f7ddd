// SPDX-License-Identifier: MIT
#include "RequestBody.h"

#include "ApiError.h"
#include "HttpRequest.h"

#include <nlohmann/json.hpp>

namespace {

bool isIdentifierChar(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
           c == '_' || c == '-';
}

bool allowedChar(unsigned char c, RequestBody::Characters allowed) {
    using C = RequestBody::Characters;
    switch (allowed) {
    case C::Email:
        return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '%' ||
               c == '+' || c == '-' || c == '@';
    case C::Identifier:
        return isIdentifierChar(c);
    case C::Opaque:
        return isIdentifierChar(c) || c == '/' || c == '~' || c == '+';
    case C::Url:
        return c > 0x20 && c < 0x7f && c != '"' && c != '\'' && c != '<' && c != '>' && c != '\\' && c != '`';
    case C::Label:
        return isIdentifierChar(c) || c == ' ' || c == '(' || c == ')' || c == ':' || c == '+';
    case C::Line:
        return c >= 0x20 && c != 0x7f;
    case C::Prose:
        return c >= 0x20 || c == '\t' || c == '\n' || c == '\r';
    }
    return false;
}

// Deeper than any body the clients send (they nest two levels). A quarter megabyte of brackets would
// make a tree of hundreds of megabytes, so such a body is refused before a tree is built.
constexpr std::size_t kDeepest = 8;

// Walks a body without keeping anything, and stops at its first array or object nested too deep.
class NestingCheck final : public nlohmann::json_sax<nlohmann::json> {
public:
    bool null() override { return true; }
    bool boolean(bool) override { return true; }
    bool number_integer(number_integer_t) override { return true; }
    bool number_unsigned(number_unsigned_t) override { return true; }
    bool number_float(number_float_t, const string_t &) override { return true; }
    bool string(string_t &) override { return true; }
    bool binary(binary_t &) override { return true; }
    bool key(string_t &) override { return true; }
    bool start_object(std::size_t) override { return enter(); }
    bool start_array(std::size_t) override { return enter(); }
    bool end_object() override { return leave(); }
    bool end_array() override { return leave(); }
    bool parse_error(std::size_t, const std::string &, const nlohmann::json::exception &) override {
        return false;
    }

private:
    bool enter() { return ++m_depth <= kDeepest; }
    bool leave() {
        --m_depth;
        return true;
    }

    std::size_t m_depth = 0;
};

} // namespace

nlohmann::json RequestBody::object(const HttpRequest &request, std::size_t maxBytes) {
    if (request.body.size() > maxBytes)
        throw ApiError::tooLarge();
    const std::string type = request.header("Content-Type");
    if (type.rfind("application/json", 0) != 0)
        throw ApiError::badRequest("The request must be JSON.");
    NestingCheck nesting;
    if (!nlohmann::json::sax_parse(request.body, &nesting))
        throw ApiError::badRequest();
    auto body = nlohmann::json::parse(request.body, nullptr, false);
    if (body.is_discarded() || !body.is_object())
        throw ApiError::badRequest();
    return body;
}

const nlohmann::json &RequestBody::member(const nlohmann::json &body, const char *key) {
    const auto it = body.find(key);
    if (it == body.end())
        throw ApiError::badRequest(std::string("The request is missing \"") + key + "\".");
    return *it;
}

std::string RequestBody::text(const nlohmann::json &body, const char *key, std::size_t maxLength,
                              Characters allowed) {
    const auto value = optionalText(body, key, maxLength, allowed);
    if (!value)
        throw ApiError::badRequest(std::string("The request is missing \"") + key + "\".");
    return *value;
}

std::optional<std::string> RequestBody::optionalText(const nlohmann::json &body, const char *key,
                                                     std::size_t maxLength, Characters allowed) {
    const auto it = body.find(key);
    if (it == body.end() || it->is_null())
        return std::nullopt;
    if (!it->is_string())
        throw ApiError::badRequest(std::string("\"") + key + "\" must be a string.");
    const std::string value = it->get<std::string>();
    if (codePoints(value) > maxLength)
        throw ApiError::badRequest(std::string("\"") + key + "\" is too long.");
    if (!RequestBody::allowed(value, allowed))
        throw ApiError::badRequest(std::string("\"") + key + "\" contains characters that are not allowed.");
    return value;
}

std::int64_t RequestBody::count(const nlohmann::json &body, const char *key) {
    const auto value = optionalCount(body, key);
    if (!value)
        throw ApiError::badRequest(std::string("The request is missing \"") + key + "\".");
    return *value;
}

std::optional<std::int64_t> RequestBody::optionalCount(const nlohmann::json &body, const char *key) {
    const auto it = body.find(key);
    if (it == body.end() || it->is_null())
        return std::nullopt;
    // Whole numbers only; 12.0 or "12" are refused like -1.
    if (it->is_number_unsigned() && it->get<std::uint64_t>() <= static_cast<std::uint64_t>(INT64_MAX / 4))
        return static_cast<std::int64_t>(it->get<std::uint64_t>());
    if (it->is_number_integer() && it->get<std::int64_t>() >= 0)
        return it->get<std::int64_t>();
    throw ApiError::badRequest(std::string("\"") + key + "\" must be a whole number of at least 0.");
}

std::size_t RequestBody::codePoints(const std::string &text) {
    std::size_t count = 0;
    for (const char c : text) {
        if ((static_cast<unsigned char>(c) & 0xc0) != 0x80)
            ++count;
    }
    return count;
}

bool RequestBody::allowed(const std::string &text, Characters allowed) {
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        // Bytes of multi-byte UTF-8 sequences (already validated by the JSON parser) are free text.
        if (byte >= 0x80 ? allowed != Characters::Prose && allowed != Characters::Line
                         : !allowedChar(byte, allowed))
            return false;
    }
    return true;
}

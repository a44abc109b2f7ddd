// SPDX-License-Identifier: MIT
// Any bytes as the JSON body of a request, read the way the server's endpoints read theirs. Reading
// either refuses with 400 or 413, or yields values within the limits it was asked for.
#include "ApiError.h"
#include "HttpRequest.h"
#include "RequestBody.h"
#include "UtcTime.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <cstdlib>

namespace {

using Chars = RequestBody::Characters;

void require(bool condition) {
    if (!condition)
        std::abort();
}

// A refusal must be one the clients understand as "never accepted".
template <class Read> void readOrRefuse(Read read) {
    try {
        read();
    } catch (const ApiError &refusal) {
        require(refusal.status() == 400 || refusal.status() == 413);
    }
}

void readText(const nlohmann::json &object, const char *key, std::size_t maxLength, Chars allowed) {
    readOrRefuse([&] {
        const auto text = RequestBody::optionalText(object, key, maxLength, allowed);
        require(!text ||
                (RequestBody::codePoints(*text) <= maxLength && RequestBody::allowed(*text, allowed)));
    });
}

void readTime(const nlohmann::json &object) {
    readOrRefuse([&] {
        const auto text = RequestBody::optionalText(object, "occurredAt", 40, Chars::Label);
        if (!text || !UtcTime::parseIso8601(*text))
            return;
        const auto offset = UtcTime::zoneOffset(*text);
        require(offset && *offset > -86400 && *offset < 86400);
        require(UtcTime::month(*UtcTime::parseIso8601(*text), *offset).size() >= 7);
    });
}

void readFields(const nlohmann::json &object) {
    readText(object, "email", 320, Chars::Email);
    readText(object, "code", 16, Chars::Identifier);
    readText(object, "verifier", 128, Chars::Opaque);
    readText(object, "redirectUri", 512, Chars::Url);
    readText(object, "name", 64, Chars::Label);
    readText(object, "appVersion", 128, Chars::Line);
    readText(object, "prompt", 20000, Chars::Prose);
    readTime(object);
    readOrRefuse([&] {
        const auto count = RequestBody::optionalCount(object, "words");
        require(!count || *count >= 0);
    });
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    HttpRequest request;
    request.headers = {{"Content-Type", "application/json"}};
    request.body.assign(reinterpret_cast<const char *>(data), size);
    readOrRefuse([&] {
        const nlohmann::json body = RequestBody::object(request, 64 * 1024);
        require(body.is_object());
        readFields(body);
        // Nested objects ("device", "activity") are read with the same rules.
        for (const char *key : {"device", "activity"}) {
            readOrRefuse([&] {
                const nlohmann::json &nested = RequestBody::member(body, key);
                if (nested.is_object())
                    readFields(nested);
            });
        }
    });
    return 0;
}

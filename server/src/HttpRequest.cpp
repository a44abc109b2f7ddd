// SPDX-License-Identifier: MIT
#include "HttpRequest.h"

#include <strings.h>

namespace {

bool named(const std::string &field, std::string_view name) {
    return field.size() == name.size() && strncasecmp(field.data(), name.data(), name.size()) == 0;
}

} // namespace

std::string HttpRequest::header(std::string_view name) const {
    for (const auto &[field, value] : headers) {
        if (named(field, name))
            return value;
    }
    return {};
}

std::string HttpRequest::joinedHeader(std::string_view name) const {
    std::string joined;
    for (const auto &[field, value] : headers) {
        if (!named(field, name))
            continue;
        if (!joined.empty())
            joined += ", ";
        joined += value;
    }
    return joined;
}

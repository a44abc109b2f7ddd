// SPDX-License-Identifier: MIT
#pragma once

#include <optional>
#include <string>

// E-mail addresses as accounts know them: trimmed, lower-cased, and of a plain form that is safe in
// mail headers (no quoted local parts, no comments).
class EmailAddress final {
public:
    EmailAddress() = delete;

    static std::optional<std::string> normalized(const std::string &text);
};

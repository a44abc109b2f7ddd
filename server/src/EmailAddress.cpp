// SPDX-License-Identifier: MIT
#include "EmailAddress.h"

#include <regex>

std::optional<std::string> EmailAddress::normalized(const std::string &text) {
    static const std::regex form(
        R"(^[a-z0-9._%+-]{1,64}@([a-z0-9]([a-z0-9-]{0,61}[a-z0-9])?\.)+[a-z]{2,63}$)");
    const auto first = text.find_first_not_of(" \t\r\n");
    // The 320 limit applies to the raw text before trimming; all-whitespace input is rejected.
    if (first == std::string::npos || text.size() > 320)
        return std::nullopt;
    std::string address = text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
    for (char &c : address) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    if (address.size() > 254 || !std::regex_match(address, form) || address.front() == '.' ||
        address.find("..") != std::string::npos || address[address.find('@') - 1] == '.')
        return std::nullopt;
    return address;
}

// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

// A whole request as the handlers see it: read completely before a handler runs.
struct HttpRequest {
    std::string method;
    std::string path; // the target without its query
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    // The TCP peer, or the address a trusted proxy forwarded for.
    std::string clientAddress;

    // The first header of that name (case-insensitive), else empty.
    std::string header(std::string_view name) const;
    // Every header of that name, joined by ", " in the order received: the one value that a list
    // field sent over several lines stands for.
    std::string joinedHeader(std::string_view name) const;
};

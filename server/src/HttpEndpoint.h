// SPDX-License-Identifier: MIT
#pragma once

#include <memory>
#include <string>

namespace httplib {
class Client;
}

// An outside HTTP(S) service given by a base URL setting such as "https://api.example.com/v1".
class HttpEndpoint final {
public:
    // Throws std::invalid_argument for anything but an http or https URL.
    explicit HttpEndpoint(const std::string &url);

    std::unique_ptr<httplib::Client> client(long timeoutSeconds) const;
    // The base URL's path followed by `suffix`.
    std::string path(const std::string &suffix) const;

private:
    std::string m_origin;
    std::string m_path;
};

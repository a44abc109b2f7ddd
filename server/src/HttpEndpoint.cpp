// SPDX-License-Identifier: MIT
#include "HttpEndpoint.h"

#include <httplib.h>

#include <stdexcept>

HttpEndpoint::HttpEndpoint(const std::string &url) {
    const auto scheme = url.find("://");
    const std::string name = url.substr(0, scheme == std::string::npos ? 0 : scheme);
    if (name != "http" && name != "https")
        throw std::invalid_argument("not an http or https URL: " + url);
    const auto slash = url.find('/', scheme + 3);
    m_origin = url.substr(0, slash);
    m_path = slash == std::string::npos ? std::string() : url.substr(slash);
    while (!m_path.empty() && m_path.back() == '/')
        m_path.pop_back();
}

std::unique_ptr<httplib::Client> HttpEndpoint::client(long timeoutSeconds) const {
    auto client = std::make_unique<httplib::Client>(m_origin);
    client->set_connection_timeout(timeoutSeconds, 0);
    client->set_read_timeout(timeoutSeconds, 0);
    client->set_write_timeout(timeoutSeconds, 0);
    client->set_follow_location(false);
    return client;
}

std::string HttpEndpoint::path(const std::string &suffix) const {
    return m_path + suffix;
}

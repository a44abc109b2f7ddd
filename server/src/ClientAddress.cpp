// SPDX-License-Identifier: MIT
#include "ClientAddress.h"

#include <arpa/inet.h>

#include <algorithm>
#include <iterator>
#include <stdexcept>

namespace {

std::string trimmed(const std::string &text, std::size_t begin, std::size_t end) {
    while (begin < end && (text[begin] == ' ' || text[begin] == '\t'))
        ++begin;
    while (end > begin && (text[end - 1] == ' ' || text[end - 1] == '\t'))
        --end;
    return text.substr(begin, end - begin);
}

} // namespace

ClientAddress::ClientAddress(const std::vector<std::string> &trustedProxies) {
    for (const std::string &proxy : trustedProxies) {
        const std::string address = canonical(proxy);
        if (address.empty())
            throw std::invalid_argument("trusted-proxies: not an IP address: " + proxy);
        m_trusted.push_back(address);
    }
}

bool ClientAddress::trusted(const std::string &peer) const {
    return !m_trusted.empty() &&
           std::find(m_trusted.begin(), m_trusted.end(), canonical(peer)) != m_trusted.end();
}

std::string ClientAddress::of(const std::string &peer, const std::string &forwardedFor) const {
    std::string client = peer;
    // Each proxy appends the address it heard from, so the chain is read from the right.
    std::size_t end = forwardedFor.size();
    while (trusted(client) && end != std::string::npos && end > 0) {
        const std::size_t comma = forwardedFor.rfind(',', end - 1);
        const std::size_t begin = comma == std::string::npos ? 0 : comma + 1;
        const std::string hop = canonical(trimmed(forwardedFor, begin, end));
        if (hop.empty())
            break;
        client = hop;
        end = comma;
    }
    return client;
}

std::string ClientAddress::canonical(const std::string &text) {
    unsigned char bytes[sizeof(in6_addr)];
    char buffer[INET6_ADDRSTRLEN];
    if (inet_pton(AF_INET, text.c_str(), bytes) == 1)
        return inet_ntop(AF_INET, bytes, buffer, sizeof buffer);
    if (inet_pton(AF_INET6, text.c_str(), bytes) == 1)
        return inet_ntop(AF_INET6, bytes, buffer, sizeof buffer);
    return {};
}

std::string ClientAddress::group(const std::string &address) {
    in6_addr bytes{};
    if (address.find(':') == std::string::npos || inet_pton(AF_INET6, address.c_str(), &bytes) != 1)
        return address;
    char buffer[INET6_ADDRSTRLEN];
    if (IN6_IS_ADDR_V4MAPPED(&bytes))
        return inet_ntop(AF_INET, &bytes.s6_addr[12], buffer, sizeof buffer);
    std::fill(std::begin(bytes.s6_addr) + 8, std::end(bytes.s6_addr), 0);
    return std::string(inet_ntop(AF_INET6, &bytes, buffer, sizeof buffer)) + "/64";
}

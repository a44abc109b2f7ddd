// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <vector>

// Which address a request comes from. Only a peer named as a trusted proxy may say, in
// "X-Forwarded-For", for whom it forwards; anyone else could claim any address.
class ClientAddress final {
public:
    // Throws std::invalid_argument for an entry that is not an IPv4 or IPv6 address.
    explicit ClientAddress(const std::vector<std::string> &trustedProxies);

    bool trusted(const std::string &peer) const;
    // The rightmost address of the chain that is not a trusted proxy; the peer when it is not trusted.
    std::string of(const std::string &peer, const std::string &forwardedFor) const;

    // The address in its usual text form, or empty when `text` is no IP address.
    static std::string canonical(const std::string &text);
    // What limits count as one client: an IPv4 address (also when mapped into IPv6) or the /64 of an
    // IPv6 address, since one end site is routinely given a whole /64. Anything else as it is.
    static std::string group(const std::string &address);

private:
    std::vector<std::string> m_trusted;
};

// SPDX-License-Identifier: MIT
#pragma once

#include "HttpEndpoint.h"

class WallClock;

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Short-lived keys for the two speech services, minted with the server's master keys. The master
// keys never leave this class: not in replies, not in logs.
class SpeechVendors final {
public:
    struct Vendor {
        std::string name; // "soniox" or "deepgram"
        std::string restBase;
        std::string masterKey;
    };
    struct Credential {
        std::string provider;
        std::string token;
        std::int64_t expiresInSeconds;
    };

    // `vendors` with an empty master key are switched off; `defaultName` may be empty.
    SpeechVendors(std::vector<Vendor> vendors, std::string defaultName, std::int64_t lifetimeSeconds,
                  long timeoutSeconds, const WallClock &clock);

    // The vendor for a request: the requested one when it is switched on, else the default.
    // Throws ApiError 400 for an unknown name, 503 when no vendor is switched on.
    std::string choose(const std::optional<std::string> &requested) const;
    // Throws ApiError 502 when the vendor refuses, fails or does not answer in time.
    Credential mint(const std::string &name) const;

private:
    const Vendor *enabled(const std::string &name) const;
    Credential mintSoniox(const Vendor &vendor) const;
    Credential mintDeepgram(const Vendor &vendor) const;

    std::vector<Vendor> m_vendors;
    std::string m_default;
    std::int64_t m_lifetime;
    long m_timeout;
    const WallClock &m_clock;
};

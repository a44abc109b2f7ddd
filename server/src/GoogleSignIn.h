// SPDX-License-Identifier: MIT
#pragma once

#include "HttpEndpoint.h"

#include <cstdint>
#include <string>
#include <vector>

// Exchanges an authorization code (with its PKCE verifier) at Google's token endpoint and reads the
// verified identity from the id_token.
class GoogleSignIn final {
public:
    struct Identity {
        std::string subject;
        std::string email;
    };

    GoogleSignIn(const std::string &tokenUrl, std::vector<std::string> clientIds, std::string clientSecret,
                 long timeoutSeconds);

    bool configured() const { return !m_clientIds.empty(); }
    // Throws ApiError: 401 when Google refuses or the identity does not hold, 502 when unreachable.
    Identity exchange(const std::string &code, const std::string &verifier, const std::string &redirectUri,
                      std::int64_t now) const;

private:
    Identity identityFromIdToken(const std::string &idToken, std::int64_t now) const;

    HttpEndpoint m_endpoint;
    std::vector<std::string> m_clientIds;
    std::string m_clientSecret;
    long m_timeout;
};

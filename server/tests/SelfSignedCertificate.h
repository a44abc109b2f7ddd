// SPDX-License-Identifier: MIT
#pragma once

#include <string>

// A certificate for a test's TLS server.
class SelfSignedCertificate final {
public:
    SelfSignedCertificate() = delete;

    // A self-signed certificate for "localhost" and its key (P-256, else RSA) as PEM files.
    static void write(const std::string &certPath, const std::string &keyPath, bool rsa = false);
};

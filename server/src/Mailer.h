// SPDX-License-Identifier: MIT
#pragma once

#include <string>

// Sends one plain-text message; throws std::runtime_error when it could not.
class Mailer {
public:
    virtual ~Mailer() = default;

    virtual void send(const std::string &to, const std::string &subject, const std::string &body) = 0;

protected:
    // The whole message with its headers (RFC 5322), lines ending in CRLF.
    static std::string compose(const std::string &from, const std::string &to, const std::string &subject,
                               const std::string &body);
};

// SPDX-License-Identifier: MIT
#pragma once

#include "Mailer.h"

#include <string>

// Sends through an SMTP server with libcurl. smtps:// is TLS from the start; smtp:// must upgrade
// with STARTTLS unless the server is on this machine.
class SmtpMailer final : public Mailer {
public:
    SmtpMailer(std::string url, std::string user, std::string password, std::string from,
               long timeoutSeconds);

    void send(const std::string &to, const std::string &subject, const std::string &body) override;

    // Whether the URL's host is this machine by name or address (localhost, 127.0.0.0/8, ::1); no
    // other name counts, whatever it starts with.
    static bool onThisMachine(const std::string &url);

private:
    std::string m_url;
    std::string m_user;
    std::string m_password;
    std::string m_from;
    long m_timeout;
};

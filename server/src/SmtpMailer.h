// SPDX-License-Identifier: MIT
#pragma once

#include "Mailer.h"

// Sends through an SMTP server with libcurl. smtps:// is TLS from the start; smtp:// must upgrade
// with STARTTLS unless the server is on this machine.
class SmtpMailer final : public Mailer {
public:
    SmtpMailer(std::string url, std::string user, std::string password, std::string from,
               long timeoutSeconds);

    void send(const std::string &to, const std::string &subject, const std::string &body) override;

private:
    std::string m_url;
    std::string m_user;
    std::string m_password;
    std::string m_from;
    long m_timeout;
};

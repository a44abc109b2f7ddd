// SPDX-License-Identifier: MIT
#pragma once

#include "Mailer.h"

#include <atomic>

// Without SMTP settings: each message becomes one file (mode 0600) in a folder of mode 0700, named
// so that the newest sorts last.
class FileMailer final : public Mailer {
public:
    FileMailer(std::string folder, std::string from);

    void send(const std::string &to, const std::string &subject, const std::string &body) override;

private:
    std::string m_folder;
    std::string m_from;
    std::atomic<unsigned> m_sequence{0};
};

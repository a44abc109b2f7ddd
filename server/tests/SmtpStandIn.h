// SPDX-License-Identifier: MIT
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// A loopback SMTP service inside the test process: it speaks just enough of the protocol (EHLO,
// AUTH PLAIN, MAIL, RCPT, DATA, QUIT) to accept messages, and records the dialogue.
class SmtpStandIn final {
public:
    // With `refuseRecipients` every RCPT gets 550.
    explicit SmtpStandIn(bool refuseRecipients = false);
    ~SmtpStandIn();
    SmtpStandIn(const SmtpStandIn &) = delete;
    SmtpStandIn &operator=(const SmtpStandIn &) = delete;

    std::string url() const;
    // Every command line the clients sent, and the data of every accepted message.
    std::vector<std::string> commands() const;
    std::vector<std::string> messages() const;

private:
    void serve();
    void converse(int connection);

    int m_listener = -1;
    int m_port = 0;
    bool m_refuseRecipients;
    std::atomic<bool> m_stopping{false};
    std::thread m_thread;
    mutable std::mutex m_mutex;
    std::vector<std::string> m_commands;
    std::vector<std::string> m_messages;
};

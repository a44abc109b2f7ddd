// SPDX-License-Identifier: MIT
#include "SmtpStandIn.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Adds the CRLF that SMTP requires after each reply. MSG_NOSIGNAL keeps a peer that has already
// hung up from raising SIGPIPE in the test process, and the send result is deliberately ignored.
void say(int connection, const std::string &line) {
    const std::string text = line + "\r\n";
    (void)!send(connection, text.data(), text.size(), MSG_NOSIGNAL);
}

// One line without its CRLF; false when the peer went away.
bool readLine(int connection, std::string &buffer, std::string &line) {
    // Bytes after the first CRLF stay in `buffer` for the next call. This way, lines a client
    // sends in one packet are handed out one at a time and none are lost.
    for (;;) {
        if (const auto end = buffer.find("\r\n"); end != std::string::npos) {
            line = buffer.substr(0, end);
            buffer.erase(0, end + 2);
            return true;
        }
        pollfd ready{connection, POLLIN, 0};
        // Waits at most 10 seconds for more bytes. A silent client therefore ends the conversation
        // instead of blocking the service thread forever.
        if (poll(&ready, 1, 10000) <= 0)
            return false;
        char chunk[4096];
        const ssize_t count = recv(connection, chunk, sizeof chunk, 0);
        if (count <= 0)
            return false;
        buffer.append(chunk, static_cast<std::size_t>(count));
    }
}

} // namespace

SmtpStandIn::SmtpStandIn(bool refuseRecipients)
    : m_refuseRecipients(refuseRecipients) {
    // Binding port 0 of the loopback address lets the kernel pick a free port. getsockname then
    // reads that port back into m_port.
    m_listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    bind(m_listener, reinterpret_cast<sockaddr *>(&address), sizeof address);
    listen(m_listener, 8);
    getsockname(m_listener, reinterpret_cast<sockaddr *>(&address), &length);
    m_port = ntohs(address.sin_port);
    m_thread = std::thread([this] { serve(); });
}

// The stop flag is set and the listener shut down before join. serve() re-checks the flag at least
// every 100 ms, so join returns within that time. The listener is closed only after join, so the
// thread never polls a closed descriptor.
SmtpStandIn::~SmtpStandIn() {
    m_stopping = true;
    shutdown(m_listener, SHUT_RDWR);
    m_thread.join();
    close(m_listener);
}

std::string SmtpStandIn::url() const {
    return "smtp://127.0.0.1:" + std::to_string(m_port);
}

std::vector<std::string> SmtpStandIn::commands() const {
    std::lock_guard lock(m_mutex);
    return m_commands;
}

std::vector<std::string> SmtpStandIn::messages() const {
    std::lock_guard lock(m_mutex);
    return m_messages;
}

// Connections are handled one at a time, each to its end. A second client waits in the listen
// backlog of 8 until the first one's conversation is over.
void SmtpStandIn::serve() {
    while (!m_stopping) {
        pollfd ready{m_listener, POLLIN, 0};
        if (poll(&ready, 1, 100) <= 0)
            continue;
        const int connection = accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0)
            continue;
        converse(connection);
        close(connection);
    }
}

void SmtpStandIn::converse(int connection) {
    std::string buffer;
    std::string line;
    say(connection, "220 standin ESMTP");
    // Every line is recorded before it is answered. This includes MAIL and RCPT, which, unless
    // refused, fall through to "250 ok".
    while (readLine(connection, buffer, line)) {
        {
            std::lock_guard lock(m_mutex);
            m_commands.push_back(line);
        }
        // Only the first four characters pick the reply. "MAIL FROM:<a@b>" and "RCPT TO:<c@d>" are
        // matched by "MAIL" and "RCPT" alone.
        const std::string verb = line.substr(0, 4);
        if (verb == "EHLO") {
            say(connection, "250-standin");
            say(connection, "250 AUTH PLAIN");
        } else if (verb == "AUTH") {
            // For a bare "AUTH PLAIN", the credentials line is read and appended to the same
            // recorded command. An example is "AUTH PLAIN AGFubgBwdw==". Credentials sent on the
            // AUTH line itself get 235 directly.
            if (line == "AUTH PLAIN") { // the credentials follow on their own line
                say(connection, "334 ");
                if (!readLine(connection, buffer, line))
                    return;
                std::lock_guard lock(m_mutex);
                m_commands.back() += " " + line;
            }
            say(connection, "235 2.7.0 accepted");
        } else if (verb == "RCPT" && m_refuseRecipients) {
            say(connection, "550 5.1.1 no such mailbox");
        } else if (verb == "DATA") {
            say(connection, "354 go ahead");
            std::string message;
            // Message lines are gathered up to the lone "." and joined with "\n" instead of CRLF.
            while (readLine(connection, buffer, line) && line != ".")
                message += line + "\n";
            std::lock_guard lock(m_mutex);
            m_messages.push_back(message);
            say(connection, "250 2.0.0 queued");
            continue;
        } else if (verb == "QUIT") {
            say(connection, "221 bye");
            return;
        } else {
            say(connection, "250 ok");
        }
    }
}

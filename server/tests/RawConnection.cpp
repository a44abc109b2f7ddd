// SPDX-License-Identifier: MIT
#include "RawConnection.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <regex>

namespace {

using WallClock = std::chrono::steady_clock;

double secondsLeft(WallClock::time_point deadline) {
    // The result is negative once the deadline has passed, and readable() then reports no data
    // without polling.
    return std::chrono::duration<double>(deadline - WallClock::now()).count();
}

// Whether `text` holds a whole reply: its head and as much body as Content-Length says.
bool complete(const std::string &text) {
    const auto headEnd = text.find("\r\n\r\n");
    // Without the blank line that ends the head, the reply is incomplete.
    if (headEnd == std::string::npos)
        return false;
    // The match requires a preceding CRLF, so the header must start its own line; only the first
    // letter of each word may differ in case.
    static const std::regex length(R"(\r\n[Cc]ontent-[Ll]ength:\s*(\d+))");
    std::smatch match;
    const std::string head = text.substr(0, headEnd);
    // A reply without Content-Length is taken to have no body.
    const std::size_t bodyLength = std::regex_search(head, match, length) ? std::stoul(match[1]) : 0;
    // For example, a head ending at offset 100 with Content-Length 5 needs 109 bytes: 100, plus 4
    // for the blank line, plus 5.
    return text.size() >= headEnd + 4 + bodyLength;
}

} // namespace

RawConnection::RawConnection(int port, const std::string &from) {
    m_fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    // The local end is bound to `from` before connecting, so the server sees that address. Any
    // failure closes the socket and leaves `m_fd` at -1.
    inet_pton(AF_INET, from.c_str(), &local.sin_addr);
    sockaddr_in server{};
    server.sin_family = AF_INET;
    server.sin_port = htons(static_cast<std::uint16_t>(port));
    inet_pton(AF_INET, "127.0.0.1", &server.sin_addr);
    if (m_fd < 0 || bind(m_fd, reinterpret_cast<sockaddr *>(&local), sizeof local) != 0 ||
        connect(m_fd, reinterpret_cast<sockaddr *>(&server), sizeof server) != 0) {
        if (m_fd >= 0)
            close(m_fd);
        m_fd = -1;
    }
}

RawConnection::~RawConnection() {
    if (m_fd >= 0)
        close(m_fd);
}

bool RawConnection::send(const std::string &bytes) {
    std::size_t sent = 0;
    while (m_fd >= 0 && sent < bytes.size()) {
        // MSG_NOSIGNAL makes a closed peer return an error instead of raising SIGPIPE. The loop
        // resends whatever a partial send left over.
        const ssize_t count = ::send(m_fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (count <= 0)
            return false;
        sent += static_cast<std::size_t>(count);
    }
    return m_fd >= 0;
}

bool RawConnection::readable(double seconds) const {
    pollfd entry{m_fd, POLLIN, 0};
    // Milliseconds are truncated and then 1 is added, so 0.0005 seconds still polls for 1 ms; zero
    // or negative time skips poll entirely.
    return seconds > 0 && poll(&entry, 1, static_cast<int>(seconds * 1000) + 1) == 1;
}

std::string RawConnection::reply(double seconds) {
    const auto deadline = WallClock::now() + std::chrono::duration_cast<WallClock::duration>(
                                                 std::chrono::duration<double>(seconds));
    std::string text;
    char chunk[4096];
    // Reading stops at a whole reply, the deadline, a close or an error, and whatever arrived is
    // returned.
    while (!complete(text) && readable(secondsLeft(deadline))) {
        const ssize_t count = recv(m_fd, chunk, sizeof chunk, 0);
        if (count <= 0)
            break;
        text.append(chunk, static_cast<std::size_t>(count));
    }
    return text;
}

bool RawConnection::closedWithin(double seconds) {
    const auto deadline = WallClock::now() + std::chrono::duration_cast<WallClock::duration>(
                                                 std::chrono::duration<double>(seconds));
    char chunk[4096];
    while (readable(secondsLeft(deadline))) {
        // recv returning 0 (close) or an error (reset) counts as closed. Data is discarded, and
        // only the deadline gives false.
        if (recv(m_fd, chunk, sizeof chunk, 0) <= 0)
            return true;
    }
    return false;
}

std::string RawConnection::get(const std::string &path) {
    // HTTP/1.1 without a Connection header leaves the connection open after the reply.
    return "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
}

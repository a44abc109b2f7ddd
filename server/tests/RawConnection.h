// SPDX-License-Identifier: MIT
#pragma once

#include <string>

// A plain TCP connection to the server from a chosen loopback address, for clients that send
// exactly the bytes a test wants, as slowly or as wrongly as it wants.
class RawConnection final {
public:
    RawConnection(int port, const std::string &from = "127.0.0.1");
    ~RawConnection();
    RawConnection(const RawConnection &) = delete;
    RawConnection &operator=(const RawConnection &) = delete;

    bool connected() const { return m_fd >= 0; }
    // False once the server has closed or reset the connection.
    bool send(const std::string &bytes);
    // One whole reply (head and Content-Length body), or what came before the server closed or
    // `seconds` passed.
    std::string reply(double seconds);
    // Whether the server closes the connection within `seconds`; whatever it sends is dropped.
    bool closedWithin(double seconds);

    // A complete GET request for `path` that keeps the connection open.
    static std::string get(const std::string &path);

private:
    // Waits for data up to the deadline; false when none came in time.
    bool readable(double seconds) const;

    int m_fd = -1;
};

// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <mutex>
#include <string>
#include <unordered_map>

// Counts open connections, in all and per client (an IPv6 client by its /64, see
// ClientAddress::group), so that one client cannot take every file descriptor of the server.
class ConnectionSlots final {
public:
    ConnectionSlots(std::size_t perAddress, std::size_t total);

    // False when the server, or (unless `exempt`) that address, has no slot left.
    bool take(const std::string &address, bool exempt);
    void release(const std::string &address);
    // Three quarters or more of all slots are taken: idle connections should make room.
    bool crowded() const;

private:
    const std::size_t m_perAddress;
    const std::size_t m_total;
    mutable std::mutex m_mutex;
    std::size_t m_open = 0;
    std::unordered_map<std::string, std::size_t> m_byAddress;
};

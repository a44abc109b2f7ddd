// SPDX-License-Identifier: MIT
// Rules about hosts that no loopback-only test can reach through the real server: which clients
// count as one (an IPv6 /64 cannot be varied on loopback) and which SMTP hosts are this machine
// (the mailer would need names that resolve elsewhere).
#include "ClientAddress.h"
#include "ConnectionSlots.h"
#include "SmtpMailer.h"

#include <gtest/gtest.h>

namespace {

// An IPv6 address collapses to its /64 prefix. An IPv4-mapped IPv6 address becomes the plain IPv4
// address. Text that parses as neither is kept as it is.
TEST(HostRules, ClientsCountByIpv4AddressOrIpv6Slash64) {
    const struct {
        const char *address;
        const char *group;
    } cases[] = {
        {"198.51.100.7", "198.51.100.7"},
        {"2001:db8:1:2:3:4:5:6", "2001:db8:1:2::/64"},
        {"2001:db8:1:2::1", "2001:db8:1:2::/64"},
        {"2001:db8:1:3::1", "2001:db8:1:3::/64"},
        {"::1", "::/64"},
        {"::ffff:198.51.100.7", "198.51.100.7"},
        {"not-an-address", "not-an-address"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ClientAddress::group(c.address), c.group) << c.address;
}

TEST(HostRules, ConnectionCapHoldsForAWholeSlash64) {
    // As the takes below show, two connections fit in one /64 here; a different /64 has its own
    // count.
    ConnectionSlots slots(2, 1000);
    EXPECT_TRUE(slots.take("2001:db8:1:2::1", false));
    EXPECT_TRUE(slots.take("2001:db8:1:2::2", false));
    EXPECT_FALSE(slots.take("2001:db8:1:2:ffff::3", false)) << "the same /64";
    EXPECT_TRUE(slots.take("2001:db8:1:3::1", false)) << "another /64";
    EXPECT_TRUE(slots.take("2001:db8:1:2::9", true)) << "a trusted proxy is exempt";
    // Releasing ::2 frees one of the two slots, and releasing the exempt ::9 frees none. So ::4
    // takes the freed slot and ::5 is refused.
    slots.release("2001:db8:1:2::2");
    slots.release("2001:db8:1:2::9");
    EXPECT_TRUE(slots.take("2001:db8:1:2::4", false)) << "a closed connection frees the /64's slot";
    EXPECT_FALSE(slots.take("2001:db8:1:2::5", false));
}

TEST(HostRules, OnlyThisMachineSkipsStartTls) {
    const struct {
        const char *url;
        bool local;
    } cases[] = {
        {"smtp://localhost:25", true},
        {"smtp://LOCALHOST", true},
        {"smtp://127.0.0.1:2525", true},
        {"smtp://127.8.9.10", true},
        {"smtp://[::1]:25", true},
        {"smtp://localhost.example.com:587", false},
        {"smtp://127.0.0.1.example.com", false},
        {"smtp://localhost@mail.example.com", false},
        {"smtp://user:pw@mail.example.com/localhost", false},
        {"smtp://[::1].example.com", false},
        {"smtp://128.0.0.1", false},
        {"smtp://mail.example.com:587", false},
        {"not a url", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(SmtpMailer::onThisMachine(c.url), c.local) << c.url;
}

} // namespace

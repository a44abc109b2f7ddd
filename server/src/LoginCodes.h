// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <string>

class Database;

// E-mail sign-in codes, kept only as keyed hashes: one live code per address, a limited number of
// wrong tries, a fixed lifetime.
class LoginCodes final {
public:
    static constexpr int maxWrongTries = 5;

    explicit LoginCodes(std::string hashKey);

    std::string hash(const std::string &email, const std::string &code) const;
    // Replaces any earlier code of the address.
    static void store(Database &db, const std::string &email, const std::string &codeHash,
                      std::int64_t expiresAt);
    // True when the code matched and was live; it is then used up. A wrong code counts a try and
    // voids the code at the limit. Both outcomes must be committed.
    bool consume(Database &db, const std::string &email, const std::string &code, std::int64_t now) const;

private:
    std::string m_hashKey;
};

// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <string>

class Database;

// E-mail sign-in codes, kept only as keyed hashes: one live code per address, a limited number of
// tries per code, a fixed lifetime. Wrong codes are also counted per address over a day, whatever
// code they were meant for: past a few the address must wait longer after each, and at the daily cap
// it is shut until the day is over.
class LoginCodes final {
public:
    static constexpr int maxTries = 5;
    static constexpr std::int64_t failureWindowSeconds = 86400;

    struct Verdict {
        enum class Outcome { accepted, refused, locked };
        Outcome outcome;
        // For `locked`: seconds until the address may try again.
        std::int64_t retryAfter = 0;
    };

    LoginCodes(std::string hashKey, std::int64_t failuresPerDay);

    std::string hash(const std::string &email, const std::string &code) const;
    // Replaces any earlier code of the address.
    static void store(Database &db, const std::string &email, const std::string &codeHash,
                      std::int64_t expiresAt);
    // Counts the try before comparing, so simultaneous tries cannot pass the limits; a matching code
    // is then used up. Runs inside the caller's transaction, which must commit every outcome.
    Verdict consume(Database &db, const std::string &email, const std::string &code, std::int64_t now) const;

private:
    std::string m_hashKey;
    std::int64_t m_failuresPerDay;
};

// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <optional>
#include <string>

class Database;

// Account rows; every operation runs inside the caller's transaction.
class Accounts final {
public:
    struct Account {
        std::string id;
        std::string email;
    };

    Accounts() = delete;

    static Account findOrCreateByEmail(Database &db, const std::string &email, std::int64_t now);
    // The account of a Google subject: linked before, or the account of that address (created when
    // missing) which then gets the subject. None when the address belongs to another Google subject.
    static std::optional<Account> linkGoogle(Database &db, const std::string &subject,
                                             const std::string &email, std::int64_t now);
    static void recordConsent(Database &db, const std::string &accountId, const std::string &version,
                              std::int64_t now);
};

// SPDX-License-Identifier: MIT
#include "Accounts.h"

#include "Crypto.h"
#include "Database.h"

Accounts::Account Accounts::findOrCreateByEmail(Database &db, const std::string &email, std::int64_t now) {
    db.execute(
        "INSERT INTO accounts (id, email, created_at) VALUES ($1, $2, $3) ON CONFLICT (email) DO NOTHING",
        {Crypto::randomUuid(), email, now});
    const auto rows = db.execute("SELECT id FROM accounts WHERE email = $1", {email}).rows;
    return {rows.at(0).at(0).value(), email};
}

std::optional<Accounts::Account> Accounts::linkGoogle(Database &db, const std::string &subject,
                                                      const std::string &email, std::int64_t now) {
    const auto linked =
        db.execute("SELECT id, email FROM accounts WHERE google_subject = $1", {subject}).rows;
    if (!linked.empty())
        return Account{linked[0][0].value(), linked[0][1].value()};
    const Account account = findOrCreateByEmail(db, email, now);
    const auto updated =
        db.execute("UPDATE accounts SET google_subject = $1 WHERE id = $2 AND google_subject IS NULL",
                   {subject, account.id});
    if (updated.affected != 1)
        return std::nullopt;
    return account;
}

void Accounts::recordConsent(Database &db, const std::string &accountId, const std::string &version,
                             std::int64_t now) {
    db.execute("UPDATE accounts SET consent_version = $1, consent_at = $2 WHERE id = $3",
               {version, now, accountId});
}

// SPDX-License-Identifier: MIT
#pragma once

#include "Keychain.h"

#include <QtGlobal>
#include <atomic>

// Generic-password items in the default collection of the freedesktop Secret Service (libsecret,
// synchronous calls). Items carry the schema "app.quillora.mac.billing" with the attributes service
// and account; the value is the UTF-8 text as a "text/plain" secret.
//
// A call blocks while the service asks the user to unlock a locked collection. When the service cannot
// be reached, reads give none, adds false and removes nothing, and one warning (never a value) is
// logged until a call succeeds again.
class SecretServiceKeychain final : public Keychain {
public:
    SecretServiceKeychain() = default;
    Q_DISABLE_COPY_MOVE(SecretServiceKeychain)

    std::optional<QString> read(const QString &service, const QString &account) override;
    bool add(const QString &service, const QString &account, const QString &value) override;
    void remove(const QString &service, const QString &account) override;

private:
    // Logs the first failure after a success; `failure` is the service's error text, none on success.
    void noteOutcome(const char *operation, const QString &account, const std::optional<QString> &failure);

    std::atomic<bool> m_warned{false};
};

// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QStringList>
#include <optional>

class Keychain;

// The account's secrets in the keychain: the session token and the tokens still awaiting logout on
// the server. Every item lives under one service; nothing is cached, so each read sees the keychain.
class KeychainStore final {
public:
    static inline const QString service = QStringLiteral("app.quillora.mac.billing");
    static inline const QString sessionTokenAccount = QStringLiteral("sessionToken");
    static inline const QString pendingLogoutsAccount = QStringLiteral("pendingDeviceSessionLogouts");

    explicit KeychainStore(Keychain &keychain);

    std::optional<QString> keychainRead(const QString &account) const;
    // Replaces the item's value; true exactly when the new value was stored. When storing fails the
    // account is left without an item, since the old one is removed first.
    bool keychainSave(const QString &account, const QString &value);
    void keychainDelete(const QString &account);

    // The tokens awaiting logout; empty when there are none or the stored list cannot be read (an
    // unreadable item stays as it is until the next save).
    QStringList loadPendingLogouts() const;
    // An empty list removes the item, so it never holds an empty array.
    void savePendingLogouts(const QStringList &tokens);

private:
    Keychain &m_keychain;
};

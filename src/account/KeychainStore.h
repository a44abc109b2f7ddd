// SPDX-License-Identifier: MIT
#pragma once

#include "platform/Keychain.h"

#include <QString>
#include <QStringList>
#include <optional>

// The account's secrets in the keychain: the session token and the tokens still awaiting logout on
// the server. Every item lives under one service; nothing is cached here, so each read sees the keychain
// it is given (the application's keeps answers only until the Secret Service reports a change).
//
// The plain operations treat a locked or unreachable keychain like an empty one (reads give none,
// saves false). The session client must tell the two apart, so `lookup`, `remove` and the pending-list
// variants below report it.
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

    Keychain::Lookup lookup(const QString &account) const;
    // True when the account has no item afterwards.
    bool remove(const QString &account);
    // The pending list as `loadPendingLogouts` reads it, or none while the keychain is unavailable.
    std::optional<QStringList> lookupPendingLogouts() const;
    // True when the list was stored (or, for an empty list, the item is gone).
    bool storePendingLogouts(const QStringList &tokens);
    // May show the desktop's unlock dialog and block until it is answered: worker threads only.
    bool unlock();
    // Withdraws the question of a running or starting `unlock`, which then returns false.
    void cancelUnlock();

private:
    Keychain &m_keychain;
};

// SPDX-License-Identifier: MIT
#include "account/KeychainStore.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace {

// Any parse error, a non-array, or even one non-string element yields an empty list rather than a
// partial one. For example, `["a",1]` gives `{}`.
QStringList decodeTokenList(const QString &stored) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(stored.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isArray())
        return {};
    QStringList tokens;
    for (const QJsonValue &element : document.array()) {
        if (!element.isString())
            return {};
        tokens.append(element.toString());
    }
    return tokens;
}

} // namespace

KeychainStore::KeychainStore(Keychain &keychain)
    : m_keychain(keychain) {}

std::optional<QString> KeychainStore::keychainRead(const QString &account) const {
    Keychain::Lookup found = lookup(account);
    if (!found.isFound())
        return std::nullopt;
    // The lookup is a local copy, so its value is moved out.
    return std::move(found.value);
}

bool KeychainStore::keychainSave(const QString &account, const QString &value) {
    // The result of the remove is ignored; an item that was not there is as good as one removed.
    m_keychain.remove(service, account);
    return m_keychain.add(service, account, value);
}

void KeychainStore::keychainDelete(const QString &account) {
    m_keychain.remove(service, account);
}

QStringList KeychainStore::loadPendingLogouts() const {
    // Both an unavailable keychain and an unreadable list come back as an empty list.
    return lookupPendingLogouts().value_or(QStringList());
}

void KeychainStore::savePendingLogouts(const QStringList &tokens) {
    storePendingLogouts(tokens);
}

Keychain::Lookup KeychainStore::lookup(const QString &account) const {
    return m_keychain.lookup(service, account);
}

bool KeychainStore::remove(const QString &account) {
    return m_keychain.remove(service, account);
}

// Separates three cases: an unavailable keychain gives none, an absent item gives an empty list,
// and a found item is decoded (malformed text also gives an empty list).
std::optional<QStringList> KeychainStore::lookupPendingLogouts() const {
    const Keychain::Lookup stored = lookup(pendingLogoutsAccount);
    if (stored.isUnavailable())
        return std::nullopt;
    return stored.isFound() ? decodeTokenList(stored.value) : QStringList();
}

bool KeychainStore::storePendingLogouts(const QStringList &tokens) {
    if (tokens.isEmpty())
        return remove(pendingLogoutsAccount);
    const QByteArray encoded =
        QJsonDocument(QJsonArray::fromStringList(tokens)).toJson(QJsonDocument::Compact);
    return keychainSave(pendingLogoutsAccount, QString::fromUtf8(encoded));
}

bool KeychainStore::unlock() {
    return m_keychain.unlock();
}

void KeychainStore::cancelUnlock() {
    m_keychain.cancelUnlock();
}

// SPDX-License-Identifier: MIT
#include "KeychainStore.h"

#include "Keychain.h"

#include <QJsonArray>
#include <QJsonDocument>

KeychainStore::KeychainStore(Keychain &keychain)
    : m_keychain(keychain) {}

std::optional<QString> KeychainStore::keychainRead(const QString &account) const {
    return m_keychain.read(service, account);
}

bool KeychainStore::keychainSave(const QString &account, const QString &value) {
    m_keychain.remove(service, account);
    return m_keychain.add(service, account, value);
}

void KeychainStore::keychainDelete(const QString &account) {
    m_keychain.remove(service, account);
}

QStringList KeychainStore::loadPendingLogouts() const {
    const std::optional<QString> stored = keychainRead(pendingLogoutsAccount);
    if (!stored)
        return {};
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(stored->toUtf8(), &error);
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

void KeychainStore::savePendingLogouts(const QStringList &tokens) {
    if (tokens.isEmpty()) {
        keychainDelete(pendingLogoutsAccount);
        return;
    }
    const QByteArray encoded =
        QJsonDocument(QJsonArray::fromStringList(tokens)).toJson(QJsonDocument::Compact);
    keychainSave(pendingLogoutsAccount, QString::fromUtf8(encoded));
}

// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <optional>

// The user's store of generic-password items, each named by a service and an account. Calls are
// synchronous and may be made from any thread. Failures never raise: a read gives none, an add gives
// false, a remove does nothing.
class Keychain {
public:
    virtual ~Keychain() = default;

    // The item's value, or none when there is no such item or it cannot be read as UTF-8 text.
    virtual std::optional<QString> read(const QString &service, const QString &account) = 0;
    // Stores a new item (replacing one with the same service and account); true when it was stored.
    virtual bool add(const QString &service, const QString &account, const QString &value) = 0;
    // Removes the item if there is one.
    virtual void remove(const QString &service, const QString &account) = 0;
};

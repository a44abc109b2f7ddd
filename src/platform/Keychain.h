// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

// The user's store of generic-password items, each named by a service and an account. Calls are
// synchronous, may be made from any thread, and never ask the user anything: a locked store answers
// at once as unavailable. Only `unlock` may show the desktop's unlock dialog.
class Keychain {
public:
    // What a read found. `unavailable` means the store is locked or cannot be reached, so whether the
    // item exists is unknown.
    struct Lookup {
        enum class Status { found, absent, unavailable };
        Status status = Status::absent;
        QString value;

        static Lookup found(QString value) { return {Status::found, std::move(value)}; }
        static Lookup absent() { return {Status::absent, {}}; }
        static Lookup unavailable() { return {Status::unavailable, {}}; }
        bool isFound() const { return status == Status::found; }
        bool isAbsent() const { return status == Status::absent; }
        bool isUnavailable() const { return status == Status::unavailable; }
    };

    virtual ~Keychain() = default;

    // The item's value; an item whose value is not UTF-8 text reads as absent.
    virtual Lookup lookup(const QString &service, const QString &account) = 0;
    // Stores a new item (replacing one with the same service and account); true when it was stored.
    virtual bool add(const QString &service, const QString &account, const QString &value) = 0;
    // Removes the item if there is one; true when no such item is left.
    virtual bool remove(const QString &service, const QString &account) = 0;
    // Asks the user to unlock the store and blocks until they answer, so it belongs on a worker
    // thread. True when the store can be used afterwards.
    virtual bool unlock() = 0;
    // Withdraws the question of a running or starting `unlock` (from any thread), which then returns
    // false; later unlocks return false at once.
    virtual void cancelUnlock() = 0;
};

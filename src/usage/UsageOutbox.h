// SPDX-License-Identifier: MIT
#pragma once

#include "usage/PendingUsage.h"

#include <QList>

class DefaultsStore;

// The usage reports not yet accepted by the server: a JSON array in the shared suite, in the order added.
// Nothing is cached; every operation reads or writes the store.
class UsageOutbox final {
public:
    explicit UsageOutbox(DefaultsStore &suite);

    // Every entry that decodes: one damaged entry costs only itself. A value that is not a JSON array
    // reads as empty.
    QList<PendingUsage> load() const;
    void save(const QList<PendingUsage> &entries);
    // Drops the entries of `owner` with `activityID` from the outbox as stored now, so that entries
    // added meanwhile stay.
    void remove(const QString &owner, const QString &activityID);

private:
    DefaultsStore &m_suite;
};

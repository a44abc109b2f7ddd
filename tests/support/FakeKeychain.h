// SPDX-License-Identifier: MIT
#pragma once

#include "Keychain.h"

#include <QHash>
#include <QMutex>
#include <QPair>

// An in-memory keychain, safe to use from several threads. It can be made unreachable (reads give
// none, adds false, removes nothing) or made to refuse adds only, as a locked store would.
class FakeKeychain final : public Keychain {
public:
    std::optional<QString> read(const QString &service, const QString &account) override;
    bool add(const QString &service, const QString &account, const QString &value) override;
    void remove(const QString &service, const QString &account) override;

    void setUnreachable(bool unreachable);
    void setRefusesAdds(bool refuses);
    bool contains(const QString &service, const QString &account) const;

private:
    mutable QMutex m_mutex;
    QHash<QPair<QString, QString>, QString> m_items;
    bool m_unreachable = false;
    bool m_refusesAdds = false;
};

// SPDX-License-Identifier: MIT
#pragma once

#include "platform/Keychain.h"

#include <QHash>
#include <QPair>
#include <condition_variable>
#include <mutex>
#include <optional>

// An in-memory keychain, safe to use from several threads. It can be made unreachable (everything
// unavailable, unlocking fails at once), locked (unavailable until `unlock` is answered) or made to
// refuse adds only. `unlock` blocks its caller, as the desktop's dialog does, until the test answers
// it or the unlock is cancelled.
class FakeKeychain final : public Keychain {
public:
    Lookup lookup(const QString &service, const QString &account) override;
    bool add(const QString &service, const QString &account, const QString &value) override;
    bool remove(const QString &service, const QString &account) override;
    bool unlock() override;
    void cancelUnlock() override;

    // The value, or none when absent or unavailable.
    std::optional<QString> read(const QString &service, const QString &account);
    void setUnreachable(bool unreachable);
    void setLocked(bool locked);
    void setRefusesAdds(bool refuses);
    bool contains(const QString &service, const QString &account) const;

    // How often `unlock` was called, and whether one is waiting for an answer.
    int unlockRequests() const;
    bool unlockWaiting() const;
    // Answers the waiting unlock: the user typed the password (true) or dismissed the dialog.
    void answerUnlock(bool unlocked);

private:
    bool usable() const { return !m_unreachable && !m_locked; }

    mutable std::mutex m_mutex;
    std::condition_variable m_answered;
    QHash<QPair<QString, QString>, QString> m_items;
    bool m_unreachable = false;
    bool m_locked = false;
    bool m_refusesAdds = false;
    int m_unlockRequests = 0;
    bool m_unlockWaiting = false;
    std::optional<bool> m_unlockAnswer;
    bool m_unlockCancelled = false;
};

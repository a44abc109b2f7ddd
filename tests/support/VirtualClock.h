// SPDX-License-Identifier: MIT
#pragma once

#include "platform/Clock.h"

#include <map>
#include <utility>

// A clock whose time moves only when the test advances it. Delayed work runs in order of its due
// time (then of posting) on the calling thread, so timers are deterministic.
class VirtualClock final : public Clock {
public:
    explicit VirtualClock(double start = 1000.0,
                          QDateTime wallStart = QDateTime(QDate(2026, 7, 15), QTime(12, 0), Qt::UTC));

    double now() const override { return m_now; }
    QDateTime wallNow() const override;
    void post(std::function<void()> work) override;
    DelayedCall postAfter(double seconds, std::function<void()> work) override;

    // Moves time forward by `seconds`, running every call that falls due on the way.
    void advance(double seconds);
    // Runs everything due now, including work posted while running.
    void runPending() { advance(0); }
    void setWallTime(const QDateTime &wall);
    std::size_t pendingCount() const { return m_queue.size(); }

private:
    struct Entry {
        std::function<void()> work;
        std::shared_ptr<bool> cancelled;
    };
    double m_now;
    double m_wallOffset;
    QDateTime m_wallOrigin;
    quint64 m_sequence = 0;
    std::map<std::pair<double, quint64>, Entry> m_queue;
};

// SPDX-License-Identifier: MIT
#include "VirtualClock.h"

#include <cmath>

// Virtual time `start` corresponds to wall time `wallStart`.
VirtualClock::VirtualClock(double start, QDateTime wallStart)
    : m_now(start)
    , m_wallOffset(start)
    , m_wallOrigin(std::move(wallStart)) {}

QDateTime VirtualClock::wallNow() const {
    // E.g. start 1000 plus advance(2.5) gives m_now 1002.5, and the wall time is wallStart plus
    // 2500 ms.
    return m_wallOrigin.addMSecs(qint64(std::llround((m_now - m_wallOffset) * 1000.0)));
}

void VirtualClock::setWallTime(const QDateTime &wall) {
    m_wallOrigin = wall;
    // From here the wall time counts from `wall`, so wallNow returns exactly `wall` until time
    // moves.
    m_wallOffset = m_now;
}

void VirtualClock::post(std::function<void()> work) {
    postAfter(0, std::move(work));
}

DelayedCall VirtualClock::postAfter(double seconds, std::function<void()> work) {
    // The DelayedCall shares this flag; a cancelled entry stays queued until it falls due and is
    // then skipped.
    auto cancelled = std::make_shared<bool>(false);
    // Negative delays run at the current time, and the sequence number puts entries with the same
    // due time in posting order.
    m_queue.emplace(std::make_pair(m_now + std::max(0.0, seconds), m_sequence++),
                    Entry{std::move(work), cancelled});
    return DelayedCall(cancelled);
}

void VirtualClock::advance(double seconds) {
    const double target = m_now + std::max(0.0, seconds);
    // The queue's front is looked up again each time, so work posted while running that falls due
    // by target runs in this same call.
    while (!m_queue.empty() && m_queue.begin()->first.first <= target) {
        // Taken out before it runs, so the work may post or cancel entries freely.
        auto node = m_queue.extract(m_queue.begin());
        // The max keeps time from going back.
        m_now = std::max(m_now, node.key().first);
        if (!*node.mapped().cancelled)
            node.mapped().work();
    }
    // Time ends at target even when nothing was due.
    m_now = target;
}

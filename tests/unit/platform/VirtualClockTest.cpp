// SPDX-License-Identifier: MIT
#include "VirtualClock.h"

#include <QCoro/QCoroTask>
#include <gtest/gtest.h>

namespace {

QCoro::Task<> sleepThenRecord(Clock &clock, double seconds, QStringList &log, QString name) {
    co_await clock.sleep(seconds);
    log.append(name);
}

} // namespace

TEST(VirtualClock, DelayedCallsRunInOrderAndCancelled) {
    VirtualClock clock;
    QStringList log;
    clock.postAfter(1.0, [&] { log.append(QStringLiteral("b")); });
    clock.postAfter(0.5, [&] {
        log.append(QStringLiteral("a"));
        clock.postAfter(0.25, [&] { log.append(QStringLiteral("a2")); });
    });
    DelayedCall cancelled = clock.postAfter(0.6, [&] { log.append(QStringLiteral("never")); });
    clock.postAfter(1.0, [&] { log.append(QStringLiteral("c")); });
    cancelled.cancel();

    clock.advance(0.9);
    EXPECT_EQ(log, (QStringList{QStringLiteral("a"), QStringLiteral("a2")}));
    EXPECT_DOUBLE_EQ(clock.now(), 1000.9);
    clock.advance(0.1);
    EXPECT_EQ(log, (QStringList{QStringLiteral("a"), QStringLiteral("a2"), QStringLiteral("b"),
                                QStringLiteral("c")}));
}

TEST(VirtualClock, CoroutinesSleepInVirtualTime) {
    VirtualClock clock;
    QStringList log;
    auto slow = sleepThenRecord(clock, 30, log, QStringLiteral("slow"));
    auto fast = sleepThenRecord(clock, 1.5, log, QStringLiteral("fast"));
    clock.advance(29);
    EXPECT_EQ(log, QStringList{QStringLiteral("fast")});
    clock.advance(1);
    EXPECT_EQ(log, (QStringList{QStringLiteral("fast"), QStringLiteral("slow")}));
    EXPECT_DOUBLE_EQ(clock.wallNow().toSecsSinceEpoch() -
                         QDateTime(QDate(2026, 7, 15), QTime(12, 0), Qt::UTC).toSecsSinceEpoch(),
                     30);
}

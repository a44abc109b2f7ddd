// SPDX-License-Identifier: MIT
#include "SystemClock.h"
#include "Wait.h"

#include <QObject>
#include <gtest/gtest.h>

// A clock that goes away right after asking for a delay (a test case ending, a part torn down) leaves
// the delay to its context: it still runs, unless it was cancelled.
TEST(SystemClockTest, ADelayOutlivesTheClockThatAskedForIt) {
    QObject context;
    bool ran = false;
    bool cancelledRan = false;
    auto clock = std::make_unique<SystemClock>(&context);
    clock->postAfter(0, [&] { ran = true; });
    clock->postAfter(0, [&] { cancelledRan = true; }).cancel();
    clock.reset();
    EXPECT_TRUE(waitUntil([&] { return ran; }));
    EXPECT_FALSE(cancelledRan);
}

// SPDX-License-Identifier: MIT
#include "platform/SystemClock.h"
#include "Wait.h"

#include <QObject>
#include <gtest/gtest.h>
#include <thread>

// A worker asks for delays through a clock that goes away before the main thread has started their
// timers (a part torn down, a test case ending): the delays are left to the context, and still run
// unless cancelled.
TEST(SystemClockTest, ADelayOutlivesTheClockThatAskedForIt) {
    QObject context;
    bool ran = false;
    bool cancelledRan = false;
    auto clock = std::make_unique<SystemClock>(&context);
    std::thread worker([&] {
        clock->postAfter(0, [&] { ran = true; });
        clock->postAfter(0, [&] { cancelledRan = true; }).cancel();
    });
    worker.join();
    clock.reset();
    EXPECT_TRUE(waitUntil([&] { return ran; }));
    EXPECT_FALSE(cancelledRan);
}

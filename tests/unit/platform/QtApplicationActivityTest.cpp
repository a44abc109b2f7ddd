// SPDX-License-Identifier: MIT
#include "platform/linux/QtApplicationActivity.h"
#include "Wait.h"

#include <QGuiApplication>
#include <QWidget>
#include <QWindow>
#include <gtest/gtest.h>

TEST(QtApplicationActivityTest, ReportsTheStepIntoActiveOnly) {
    // The application must start inactive, or showing the first window would not be a step into
    // active.
    ASSERT_NE(QGuiApplication::applicationState(), Qt::ApplicationActive);
    QtApplicationActivity activity;
    int activations = 0;
    activity.setOnDidBecomeActive([&] { ++activations; });

    QWidget first;
    first.show();
    first.activateWindow();
    // Showing and activating the first window is the one step into active.
    ASSERT_TRUE(waitUntil([&] { return activations == 1; }));

    // The focus moving between our own windows keeps the application active.
    QWidget second;
    second.show();
    second.activateWindow();
    ASSERT_TRUE(waitUntil([&] { return QGuiApplication::focusWindow() == second.windowHandle(); }));
    // processEvents gives any late activation notice the chance to arrive before the count is
    // checked.
    QCoreApplication::processEvents();
    EXPECT_EQ(activations, 1);
}

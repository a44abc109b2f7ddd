// SPDX-License-Identifier: MIT
#include "platform/linux/QtOwnWindows.h"
#include "Wait.h"

#include <QApplication>
#include <QWidget>
#include <QWindow>
#include <gtest/gtest.h>

TEST(QtOwnWindowsTest, KeyWindowIsTheFocusedVisibleWindow) {
    QtOwnWindows ownWindows;
    EXPECT_EQ(ownWindows.keyWindowNumber(), 0u);
    EXPECT_FALSE(ownWindows.hasVisibleKeyWindow());

    QWidget window;
    window.show();
    window.activateWindow();
    ASSERT_TRUE(waitUntil([&] { return QGuiApplication::focusWindow() == window.windowHandle(); }));
    EXPECT_EQ(ownWindows.keyWindowNumber(), quint64(window.winId()));
    EXPECT_TRUE(ownWindows.hasVisibleKeyWindow());
    EXPECT_TRUE(waitUntil([&] { return ownWindows.isApplicationActive(); }));

    window.hide();
    EXPECT_TRUE(waitUntil([&] { return !ownWindows.hasVisibleKeyWindow(); }));
}

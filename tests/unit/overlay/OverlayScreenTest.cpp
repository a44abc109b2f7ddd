// SPDX-License-Identifier: MIT
// The overlay's screen on a desktop of two screens side by side: the offscreen platform's screens of
// overlay/two-screens.json, 1024x768 at the left and 1280x1024 at its right.
#include "FakeFloatingWindows.h"
#include "FakeMotionPreference.h"
#include "VirtualClock.h"
#include "overlay/OverlayModel.h"
#include "overlay/views/OverlayPanelWindow.h"

#include <QGuiApplication>
#include <QScreen>
#include <gtest/gtest.h>

TEST(OverlayPanelWindowScreenTest, CardGoesToTheScreenWhereTheUserWorks) {
    ASSERT_EQ(QGuiApplication::screens().size(), 2) << "run with overlay/two-screens.json";
    const QRect left = QGuiApplication::screenAt(QPoint(0, 0))->availableGeometry();
    const QRect right = QGuiApplication::screenAt(QPoint(1024, 0))->availableGeometry();
    const QRect primary = QGuiApplication::primaryScreen()->availableGeometry();
    const struct {
        const char *what;
        std::optional<QPoint> focus;
        QRect area;
    } cases[] = {
        {"focus on the right screen", QPoint(1500, 300), right},
        {"the right screen's first pixel", QPoint(1024, 0), right},
        {"focus on the left screen", QPoint(1023, 767), left},
        {"nothing to go by", std::nullopt, primary},
        {"outside every screen", QPoint(1500, 1100), primary},
    };
    VirtualClock clock;
    FakeMotionPreference motion;
    FakeFloatingWindows floating;
    OverlayModel model;
    OverlayPanelWindow panel(model, clock, motion, floating);
    for (const auto &c : cases) {
        floating.focus = c.focus;
        EXPECT_EQ(panel.availableScreenArea(), c.area) << c.what;
    }
}

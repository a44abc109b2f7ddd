// SPDX-License-Identifier: MIT
// The overlay's screen on a desktop of two screens side by side: the offscreen platform's screens of
// overlay/two-screens.json, the primary one at the left.
#include "FakeFloatingWindows.h"
#include "FakeMotionPreference.h"
#include "OverlayModel.h"
#include "OverlayPanelWindow.h"
#include "VirtualClock.h"

#include <QGuiApplication>
#include <QScreen>
#include <gtest/gtest.h>

TEST(OverlayPanelWindowScreenTest, CardGoesToTheScreenWhereTheUserWorks) {
    const QList<QScreen *> screens = QGuiApplication::screens();
    ASSERT_EQ(screens.size(), 2) << "run with overlay/two-screens.json";
    ASSERT_EQ(QGuiApplication::primaryScreen(), screens[0]);
    const QRect primary = screens[0]->availableGeometry();
    const QRect other = screens[1]->availableGeometry();
    const struct {
        const char *what;
        std::optional<QPoint> focus;
        QRect area;
    } cases[] = {
        {"focus on the other screen", QPoint(1500, 300), other},
        {"the other screen's first pixel", other.topLeft(), other},
        {"focus on the primary screen", QPoint(1023, 767), primary},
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

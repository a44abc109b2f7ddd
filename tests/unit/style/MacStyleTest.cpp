// SPDX-License-Identifier: MIT
#include "style/BrandPalette.h"
#include "style/MacActionStyle.h"
#include "style/MacInputStyle.h"
#include "style/MacStyleColors.h"

#include <gtest/gtest.h>

namespace {

using Contrast = MacActionStyle::Contrast;

RgbColor withOpacity(RgbColor color, double opacity) {
    color.opacity = opacity;
    return color;
}

} // namespace

TEST(MacActionStyleTest, ColoursForEachState) {
    const RgbColor white{1, 1, 1, 1};
    struct Case {
        const char *what;
        MacActionStyle::State state;
        RgbColor text;
        RgbColor fill;
        double feedback;
    };
    const Case cases[] = {
        {"primary", {true, true, false, false}, white, macAccent(), 0},
        {"primary hovered", {true, true, true, false}, white, macAccent(), 0.05},
        {"secondary", {false, true, false, false}, brandInk(), macSecondaryFill(), 0},
        {"secondary pressed", {false, true, false, true}, brandInk(), macSecondaryFill(), 0.1},
        // Pressing while hovering darkens by 0.1, not by both layers together.
        {"secondary pressed hovered", {false, true, true, true}, brandInk(), macSecondaryFill(), 0.1},
        // Disabled: slate on the faded secondary fill, also for primary, and hovering adds nothing.
        {"disabled primary hovered",
         {true, false, true, false},
         brandSlate(),
         withOpacity(macSecondaryFill(), 0.8),
         0},
        {"disabled secondary",
         {false, false, false, false},
         brandSlate(),
         withOpacity(macSecondaryFill(), 0.8),
         0},
    };
    for (const Case &c : cases) {
        const MacActionStyle::Appearance look = MacActionStyle::appearance(c.state);
        EXPECT_EQ(look.text, c.text) << c.what;
        EXPECT_EQ(look.fill, c.fill) << c.what;
        EXPECT_DOUBLE_EQ(look.feedbackOpacity, c.feedback) << c.what;
        EXPECT_FALSE(look.border) << c.what;
    }
}

TEST(MacActionStyleTest, ATintFillsAnEnabledPrimaryAndColoursAnEnabledSecondarysText) {
    const RgbColor tint = brandBlue();
    EXPECT_EQ(MacActionStyle::appearance({true, true, false, false}, tint).fill, tint);
    EXPECT_EQ(MacActionStyle::appearance({true, false, false, false}, tint).fill,
              withOpacity(macSecondaryFill(), 0.8));
    const MacActionStyle::Appearance secondary =
        MacActionStyle::appearance({false, true, false, false}, tint);
    EXPECT_EQ(secondary.fill, macSecondaryFill());
    EXPECT_EQ(secondary.text, tint);
    EXPECT_EQ(MacActionStyle::appearance({false, false, false, false}, tint).text, brandSlate());
}

TEST(MacActionStyleTest, IncreasedContrastBordersEveryButton) {
    for (const bool primary : {true, false}) {
        for (const bool enabled : {true, false}) {
            MacActionStyle::State state{primary, enabled, false, false, Contrast::increased};
            const auto look = MacActionStyle::appearance(state);
            ASSERT_TRUE(look.border);
            EXPECT_EQ(*look.border, brandSlate());
        }
    }
}

TEST(MacInputStyleTest, FocusBorder) {
    EXPECT_EQ(MacInputStyle::appearance(true).border, brandBlue());
    EXPECT_EQ(MacInputStyle::appearance(true).borderWidth, 2);
    EXPECT_EQ(MacInputStyle::appearance(false).border, macBorder());
    EXPECT_EQ(MacInputStyle::appearance(false).borderWidth, 1);
}

TEST(MacStyleColorsTest, EightBitComponents) {
    EXPECT_EQ(&macAccent(), &macAccent());
    EXPECT_DOUBLE_EQ(macAccent().green, 108 / 255.0);
    EXPECT_EQ(macBorder(), makeStyleColor(126, 132, 147));
}

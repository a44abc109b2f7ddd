// SPDX-License-Identifier: MIT
#include "overlay/VoiceActivityMeter.h"
#include "VirtualClock.h"
#include "style/BrandPalette.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// Resting bar height; the layout test also relies on it as the bar width, since bar 16 starts at
// 146.5 and its right edge must reach 150.
constexpr double minimumBar = 3.5;

// Each test gets a fresh virtual clock and meter. The spy counts every frameChanged emission from
// construction on, so tests clear it before they count frames.
class VoiceActivityMeterTest : public ::testing::Test {
protected:
    VirtualClock clock;
    VoiceActivityMeter meter{clock};
    QSignalSpy frames{&meter, &VoiceActivityMeter::frameChanged};

    // `count` display ticks `1 / fps` apart, the first at `start`.
    void tick(double fps, int count, double start = 50.0) {
        // Tick i is at start + i/fps: for example, tick(60, 6) lands on 50, 50 + 1/60, and so on
        // up to 50 + 5/60. The meter counts the first tick as 1/60 s, so these six ticks advance
        // it by 0.1 s in total.
        for (int i = 0; i < count; ++i)
            meter.advanceEnvelope(start + i / fps);
    }

    // Sets the envelope to `level` directly, as reduced motion does, then lets it move again.
    void settleAt(double level) {
        // The first call passes reduced motion, which copies the target straight into the
        // envelope. The second call, with the same level, turns animation back on without moving
        // the envelope.
        meter.updateActivity(level, true, true);
        meter.updateActivity(level, true, false);
    }
};

} // namespace

// Only the case table fixes the mapping. 0.5 maps to about 0.6373, so the mapping is not linear.
// Levels above 1 clamp to 1; negative, NaN and infinite levels give 0; an inactive meter gives 0
// whatever its level.
TEST_F(VoiceActivityMeterTest, LevelBecomesTarget) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    struct Case {
        double level;
        bool active;
        double target;
    };
    const Case cases[] = {
        {0.5, true, 0.6373}, {1.0, true, 1.0},  {1.7, true, 1.0},      {-0.3, true, 0.0},
        {0.0, true, 0.0},    {nan, true, 0.0},  {infinity, true, 0.0}, {-infinity, true, 0.0},
        {0.5, false, 0.0},   {1.0, false, 0.0},
    };
    // The cases run on one meter without a reset, so each target must depend only on its own call
    // and not on the cases before it.
    for (const Case &c : cases) {
        meter.updateActivity(c.level, c.active, false);
        EXPECT_NEAR(meter.target(), c.target, 1e-4) << c.level << " active " << c.active;
    }
}

// A NaN level must not leave NaN in the envelope: its target is 0, and a later level of 1.0 must
// still be able to lift the envelope past 0.5.
TEST_F(VoiceActivityMeterTest, NonFiniteLevelLeavesEnvelopeUsable) {
    meter.updateActivity(std::numeric_limits<double>::quiet_NaN(), true, false);
    tick(60, 10);
    meter.updateActivity(1.0, true, false);
    // The second run starts at 60 s, after the first run's last tick at 50 + 9/60, so time only
    // moves forward.
    tick(60, 10, 60.0);
    EXPECT_TRUE(std::isfinite(meter.envelope()));
    EXPECT_GT(meter.envelope(), 0.5);
}

// The first tick counts 1/60 s, later ones their real distance: 0.1 s and 17/60 s either way.
TEST_F(VoiceActivityMeterTest, EnvelopeRisesAndFallsAlikeAtAnyFrameRate) {
    // Rise and fall must cover the same simulated time at both rates. At 120 fps, 1/60 + 10/120
    // gives 0.1 s for the rise and 1/60 + 32/120 gives 17/60 s for the fall.
    struct Case {
        double fps;
        int riseTicks;
        int fallTicks;
    };
    for (const Case &c : {Case{60, 6, 17}, Case{120, 11, 33}}) {
        // Resetting each row keeps the 120 fps row from starting where the 60 fps row ended.
        settleAt(0);
        meter.updateActivity(1.0, true, false);
        tick(c.fps, c.riseTicks);
        // The rise after 0.1 s is 1 - e^-1 ≈ 0.632, which matches a 0.1 s time constant toward the
        // target.
        EXPECT_NEAR(meter.envelope(), 1 - std::exp(-1.0), 1e-9) << c.fps;
        EXPECT_NEAR(meter.envelope(), 0.63, 0.01);

        settleAt(1);
        meter.updateActivity(0.0, true, false);
        // The fall starts at 80 s, long after the rise's ticks, yet the expected value counts its
        // first tick as 1/60 s and not as a stall.
        tick(c.fps, c.fallTicks, 80.0);
        // A 0.28 s fall constant over 17/60 s gives e^(-1.012) ≈ 0.364.
        EXPECT_NEAR(meter.envelope(), std::exp(-(17.0 / 60.0) / 0.28), 1e-9) << c.fps;
        EXPECT_NEAR(meter.envelope(), 0.37, 0.01);
    }
}

TEST_F(VoiceActivityMeterTest, StallAdvancesAtMostFiftyMilliseconds) {
    meter.updateActivity(1.0, true, false);
    tick(60, 3);
    const double envelope = meter.envelope();
    const double phase = meter.phase();
    meter.advanceEnvelope(50.0 + 2 / 60.0 + 4.0);
    // The phase grows by 3.4 per second: 3.4 × 0.05 = 0.17.
    EXPECT_NEAR(meter.phase() - phase, 3.4 * 0.05, 1e-12);
    // The envelope closes 1 - e^(-0.5) ≈ 39% of its remaining gap to the target of 1, the same as
    // an ordinary 50 ms step.
    EXPECT_NEAR(meter.envelope(), envelope + (1 - std::exp(-0.05 / 0.1)) * (1 - envelope), 1e-12);
}

// At 150 × 38, the mark sits at (18, 19) and the bars start at x = 39. Each of the 17 bars is
// spaced (150 - 39 - 3.5) / 16 = 6.71875 apart, so the last one ends exactly at 150. Every bar is
// centred on y = 19, half the height.
TEST_F(VoiceActivityMeterTest, InactiveFrameIsStatic) {
    meter.layout(QSizeF(150, 38));
    const double step = (150 - 39 - 3.5) / 16;
    ASSERT_EQ(meter.bars().size(), 17);
    for (int i = 0; i < 17; ++i) {
        const QRectF bar = meter.bars()[i];
        EXPECT_DOUBLE_EQ(bar.height(), minimumBar);
        EXPECT_DOUBLE_EQ(bar.center().y(), 19);
        EXPECT_DOUBLE_EQ(bar.x(), 39 + i * step);
    }
    EXPECT_DOUBLE_EQ(meter.bars().last().right(), 150);
    EXPECT_EQ(meter.markCentre(), QPointF(18, 19));
    EXPECT_DOUBLE_EQ(meter.markScale(), 1);
}

// Reduced motion puts the envelope at 1 without ticks, so the bars show their full shape at once.
TEST_F(VoiceActivityMeterTest, ActiveBarsAreTallestInTheMiddle) {
    meter.layout(QSizeF(150, 38));
    meter.updateActivity(1.0, true, true);
    const auto &bars = meter.bars();
    EXPECT_GT(bars[8].height(), bars[0].height());
    EXPECT_GT(bars[8].height(), bars[16].height());
    // The middle bar may not exceed 31 + 2 + minimumBar = 36.5, which is just under the 38-pixel
    // height.
    EXPECT_LE(bars[8].height(), 31 + 2 + minimumBar);
    // Reduced motion: no bob, so everything stays on the middle line.
    EXPECT_DOUBLE_EQ(bars[0].center().y(), 19);
    // At full activity the mark grows by 3.5%.
    EXPECT_DOUBLE_EQ(meter.markScale(), 1.035);
}

// A 40-pixel width leaves no room for bars, but 41 does. Shrinking the view keeps the mark's
// position and its active scale.
TEST_F(VoiceActivityMeterTest, NarrowViewDrawsNoBarsAndKeepsTheMark) {
    meter.layout(QSizeF(150, 38));
    meter.updateActivity(1.0, true, true);
    meter.layout(QSizeF(40, 38));
    EXPECT_TRUE(meter.bars().isEmpty());
    EXPECT_EQ(meter.markCentre(), QPointF(18, 19));
    EXPECT_DOUBLE_EQ(meter.markScale(), 1.035);
    meter.layout(QSizeF(41, 38));
    EXPECT_EQ(meter.bars().size(), 17);
}

// startClock only creates the clock; ticks run only while the meter is active and not in reduced
// motion.
TEST_F(VoiceActivityMeterTest, ClockRunsOnlyWhileOnScreenActiveAndMoving) {
    meter.layout(QSizeF(150, 38));
    meter.startClock();
    EXPECT_TRUE(meter.clockExists());
    EXPECT_FALSE(meter.clockRunning());
    frames.clear();
    clock.advance(1.0);
    EXPECT_EQ(frames.size(), 0);

    meter.updateActivity(0.8, true, false);
    EXPECT_TRUE(meter.clockRunning());
    clock.advance(0.2);
    // 0.2 s at about 60 frames per second gives at least 12 frames.
    EXPECT_GE(frames.size(), 12);
    EXPECT_GT(meter.envelope(), 0.5);
    EXPECT_GT(meter.phase(), 0);

    // Becoming inactive drops the bars at once, without a release animation, and pauses.
    meter.updateActivity(0.8, false, false);
    EXPECT_FALSE(meter.clockRunning());
    EXPECT_EQ(meter.envelope(), 0);
    for (const QRectF &bar : meter.bars())
        EXPECT_DOUBLE_EQ(bar.height(), minimumBar);
    frames.clear();
    clock.advance(1.0);
    EXPECT_EQ(frames.size(), 0);

    // Reduced motion: the envelope is the target and one static frame is drawn per level.
    meter.updateActivity(0.5, true, true);
    EXPECT_FALSE(meter.clockRunning());
    // 0.6373 is the target for a level of 0.5 from the mapping table.
    EXPECT_NEAR(meter.envelope(), 0.6373, 1e-4);
    EXPECT_EQ(frames.size(), 1);
    clock.advance(1.0);
    EXPECT_EQ(frames.size(), 1);
}

// stopClock destroys the clock, so level changes made while stopped must schedule nothing.
TEST_F(VoiceActivityMeterTest, StoppedClockLeavesNoTick) {
    meter.startClock();
    meter.updateActivity(1.0, true, false);
    clock.advance(0.1);
    meter.stopClock();
    EXPECT_FALSE(meter.clockExists());
    EXPECT_FALSE(meter.clockRunning());
    frames.clear();
    meter.updateActivity(0.2, true, false);
    clock.advance(2.0);
    EXPECT_EQ(frames.size(), 0);

    // Back on screen, the ticks start again with a fresh first step.
    meter.startClock();
    const double phase = meter.phase();
    clock.advance(VoiceActivityMeter::frameInterval);
    // The first tick after a restart counts as 1/60 s, so the phase gains exactly 3.4/60.
    EXPECT_NEAR(meter.phase() - phase, 3.4 / 60.0, 1e-12);
}

// brandBlue returns a reference to the same object on every call, built from these components with
// full opacity.
TEST(BrandPaletteTest, ColoursAreBuiltOnce) {
    EXPECT_EQ(&brandBlue(), &brandBlue());
    EXPECT_EQ(brandBlue(), makeBrandColor(0.102, 0.451, 1.0));
    EXPECT_EQ(brandBlue().opacity, 1.0);
}

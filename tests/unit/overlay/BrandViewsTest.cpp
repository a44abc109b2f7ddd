// SPDX-License-Identifier: MIT
#include "FakeMotionPreference.h"
#include "VirtualClock.h"
#include "overlay/VoiceActivityModel.h"
#include "overlay/views/ColorConversion.h"
#include "overlay/views/QuilloraMark.h"
#include "overlay/views/QuilloraWordmark.h"
#include "overlay/views/VoiceActivityView.h"
#include "style/BrandPalette.h"

#include <QImage>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include <vector>

namespace {

// The widget drawn on a transparent image, without any window background.
QImage image(QWidget &widget) {
    QImage image(widget.size(), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

struct Run {
    int first;
    int last;
    int top;
    int bottom;
};

// Runs of neighbouring columns right of `fromX` that hold an opaque pixel, with their vertical extent.
std::vector<Run> opaqueColumnRuns(const QImage &image, int fromX) {
    std::vector<Run> runs;
    for (int x = fromX; x < image.width(); ++x) {
        int top = -1;
        int bottom = -1;
        for (int y = 0; y < image.height(); ++y) {
            if (qAlpha(image.pixel(x, y)) > 128) {
                if (top < 0)
                    top = y;
                bottom = y;
            }
        }
        if (top < 0)
            continue;
        if (!runs.empty() && runs.back().last == x - 1) {
            runs.back().last = x;
            runs.back().top = std::min(runs.back().top, top);
            runs.back().bottom = std::max(runs.back().bottom, bottom);
        } else {
            runs.push_back(Run{x, x, top, bottom});
        }
    }
    return runs;
}

bool near(QRgb pixel, const QColor &color, int tolerance = 40) {
    return qAlpha(pixel) > 200 && std::abs(qRed(pixel) - color.red()) < tolerance &&
           std::abs(qGreen(pixel) - color.green()) < tolerance &&
           std::abs(qBlue(pixel) - color.blue()) < tolerance;
}

class VoiceActivityViewTest : public ::testing::Test {
protected:
    VirtualClock clock;
    VoiceActivityModel audio;
    FakeMotionPreference motion;
    VoiceActivityView view{audio, clock, motion};

    void SetUp() override { view.resize(150, 38); }
};

} // namespace

TEST_F(VoiceActivityViewTest, InactiveShowsSeventeenShortBarsOnTheMiddleLine) {
    const auto runs = opaqueColumnRuns(image(view), 38);
    ASSERT_EQ(runs.size(), 17u);
    const double step = (150 - 39 - 3.5) / 16;
    for (int i = 0; i < 17; ++i) {
        EXPECT_NEAR(runs[i].first, 39 + i * step, 1.0) << i;
        EXPECT_LE(runs[i].last - runs[i].first + 1, 5) << i;
        EXPECT_LE(runs[i].bottom - runs[i].top + 1, 5) << i;
        EXPECT_NEAR((runs[i].top + runs[i].bottom + 1) / 2.0, 19, 1.0) << i;
    }
    EXPECT_EQ(runs.back().last, 149);
    EXPECT_EQ(view.accessibleName(), QStringLiteral("Speech status"));
}

TEST_F(VoiceActivityViewTest, ActiveBarsFollowTheLevelTallestInTheMiddle) {
    motion.reduce = true;
    view.setActive(true);
    audio.setLevel(1.0);
    EXPECT_EQ(view.accessibleName(), QStringLiteral("Listening to your voice"));
    const auto runs = opaqueColumnRuns(image(view), 38);
    ASSERT_EQ(runs.size(), 17u);
    const auto height = [&](int i) { return runs[i].bottom - runs[i].top + 1; };
    EXPECT_GT(height(8), height(0) + 5);
    EXPECT_GT(height(8), height(16) + 5);
    EXPECT_GE(height(8), 20);

    // The gradient runs from the light blue at the left to the brand blue at the right.
    const QImage drawn = image(view);
    const QRgb left = drawn.pixel(runs[0].first + 1, 19);
    const QRgb right = drawn.pixel(runs[16].first + 1, 19);
    EXPECT_GT(qRed(left), qRed(right));
}

TEST_F(VoiceActivityViewTest, NarrowViewDrawsNoBars) {
    view.resize(40, 38);
    EXPECT_TRUE(opaqueColumnRuns(image(view), 37).empty());
}

TEST_F(VoiceActivityViewTest, TicksOnlyWhileShown) {
    view.setActive(true);
    audio.setLevel(0.9);
    EXPECT_FALSE(view.meter().clockExists());
    view.show();
    clock.advance(0.2);
    EXPECT_GT(view.meter().envelope(), 0.5);

    view.hide();
    EXPECT_FALSE(view.meter().clockExists());
    const double phase = view.meter().phase();
    QSignalSpy frames(&view.meter(), &VoiceActivityMeter::frameChanged);
    clock.advance(2.0);
    EXPECT_EQ(frames.size(), 0);
    EXPECT_EQ(view.meter().phase(), phase);
}

TEST(QuilloraMarkTest, DrawsTheMarkInItsSquare) {
    QuilloraMark mark(24);
    EXPECT_EQ(mark.sizeHint(), QSize(24, 24));
    EXPECT_EQ(mark.accessibleName(), QStringLiteral("Quillora"));
    mark.resize(40, 24);
    const auto runs = opaqueColumnRuns(image(mark), 0);
    ASSERT_EQ(runs.size(), 1u);
    // Centred, aspect kept: 24 wide in the middle of 40.
    EXPECT_NEAR(runs[0].first, 8, 1);
    EXPECT_NEAR(runs[0].last, 31, 1);
}

TEST(QuilloraWordmarkTest, PlacesMarkAndTwoToneText) {
    const QColor ink = toQColor(brandInk());
    QuilloraWordmark wordmark(20, ink);
    wordmark.resize(wordmark.sizeHint());
    EXPECT_DOUBLE_EQ(wordmark.markRect().width(), 21.2);
    EXPECT_DOUBLE_EQ(wordmark.textStart() - wordmark.markRect().right(), 5.6);
    EXPECT_NEAR(wordmark.textFont().letterSpacing(), -0.2, 1.0 / 64);
    EXPECT_EQ(wordmark.textFont().pixelSize(), 20);
    EXPECT_TRUE(wordmark.textFont().bold());

    const QImage drawn = image(wordmark);
    const QColor blue = toQColor(brandBlue());
    int lastInk = -1;
    int firstBlue = drawn.width();
    int lastBlue = -1;
    for (int x = int(wordmark.textStart()); x < drawn.width(); ++x) {
        for (int y = 0; y < drawn.height(); ++y) {
            if (near(drawn.pixel(x, y), ink))
                lastInk = std::max(lastInk, x);
            if (near(drawn.pixel(x, y), blue)) {
                firstBlue = std::min(firstBlue, x);
                lastBlue = std::max(lastBlue, x);
            }
        }
    }
    ASSERT_GE(lastInk, 0);
    ASSERT_GE(lastBlue, 0);
    // "Quil" in the given colour, then "lora" in the brand blue after it.
    EXPECT_LT(lastInk, firstBlue + 2);
    EXPECT_GT(lastBlue - firstBlue, 20);
}

// SPDX-License-Identifier: MIT
#include "app/ActivityStats.h"

#include <gtest/gtest.h>

// Tests how word counts become a time saved and how that time is shown. Word counts go through
// timeSaved and then formatTimeSaved. The rate is compared bit for bit, and minutes are truncated,
// never rounded up. cells returns four value and label pairs, with numbers grouped by the locale
// passed in.
TEST(ActivityStatsTest, RateIsTheExactDoubleOfBothSpeeds) {
    EXPECT_EQ(ActivityStats::secondsPerWord, 1.0384615384615383);
}

TEST(ActivityStatsTest, TimeSavedByWordCount) {
    const struct {
        qint64 words;
        const char *text;
    } cases[] = {
        {0, "0 min"},   {1, "< 1 min"},       {57, "< 1 min"},
        {58, "1 min"},  {116, "2 min"},       {3466, "59 min"},
        {3467, "1 hr"}, {3525, "1 hr 1 min"}, {100000, "28 hr 50 min"},
    };
    // At this rate 57 words give about 59.2 s, which is under a minute, and 58 give 60.2 s. 3466
    // words give 3599.2 s, shown as 59 min, and 3467 give 3600.2 s, the first whole hour. 100000
    // give about 103846 s, which is 28 hr and 3046 s, shown as 50 min.
    for (const auto &c : cases)
        EXPECT_EQ(ActivityStats::formatTimeSaved(ActivityStats::timeSaved(c.words)),
                  QString::fromUtf8(c.text))
            << c.words << " words";
}

// 119.4 s is one whole minute plus 59.4 s, so it shows 1 min. 0.99 s shows 0 min, while the 1.04 s
// from one word shows < 1 min.
TEST(ActivityStatsTest, MinutesAreNeverRoundedUp) {
    EXPECT_EQ(ActivityStats::formatTimeSaved(0.99), QStringLiteral("0 min"));
    EXPECT_EQ(ActivityStats::formatTimeSaved(119.4), QStringLiteral("1 min"));
    EXPECT_EQ(ActivityStats::formatTimeSaved(3599.9), QStringLiteral("59 min"));
    EXPECT_EQ(ActivityStats::formatTimeSaved(7260), QStringLiteral("2 hr 1 min"));
}

// 1234567 words give about 1282050 s. 356 hr is 1281600 s, which leaves 450 s, shown as 7 min.
TEST(ActivityStatsTest, CellsInReadingOrderWithTheLocaleGrouping) {
    const QList<ActivityStats::Cell> cells =
        ActivityStats::cells(ActivityStats::timeSaved(3467), ActivityStats::timeSaved(1234567), 1234567, 3467,
                             QLocale(QLocale::English));
    const QList<ActivityStats::Cell> expected = {
        {QStringLiteral("1 hr"), QStringLiteral("Time saved this month")},
        {QStringLiteral("356 hr 7 min"), QStringLiteral("Total time saved")},
        {QStringLiteral("1,234,567"), QStringLiteral("Words Quillorad")},
        {QStringLiteral("3,467"), QStringLiteral("Words this month")},
    };
    EXPECT_EQ(cells, expected);

    // A German locale groups thousands with dots. A zero time and a zero count still show 0 min
    // and 0.
    const QList<ActivityStats::Cell> german =
        ActivityStats::cells(0, 0, 1234567, 0, QLocale(QLocale::German));
    EXPECT_EQ(german[2].value, QStringLiteral("1.234.567"));
    EXPECT_EQ(german[0].value, QStringLiteral("0 min"));
    EXPECT_EQ(german[3].value, QStringLiteral("0"));
}

// SPDX-License-Identifier: MIT
#include "app/ActivityStats.h"

QString ActivityStats::formatTimeSaved(double seconds) {
    if (seconds < 60)
        return seconds < 1 ? QStringLiteral("0 min") : QStringLiteral("< 1 min");
    // Minutes are truncated, never rounded up.
    const auto minutes = qint64(seconds / 60);
    if (minutes <= 59)
        return QString::number(minutes) + QStringLiteral(" min");
    // From 60 minutes on, whole hours and leftover minutes are shown: 3720 s gives 62 min, shown
    // as "1 hr 2 min", and 7200 s gives "2 hr".
    const qint64 hours = minutes / 60;
    const qint64 rest = minutes % 60;
    if (rest == 0)
        return QString::number(hours) + QStringLiteral(" hr");
    return QString::number(hours) + QStringLiteral(" hr ") + QString::number(rest) + QStringLiteral(" min");
}

QList<ActivityStats::Cell> ActivityStats::cells(double monthlyTimeSaved, double totalTimeSaved,
                                                qint64 totalWords, qint64 monthlyWords,
                                                const QLocale &locale) {
    // Word counts are grouped by the locale; the time figures use a fixed format.
    return {
        {formatTimeSaved(monthlyTimeSaved), QStringLiteral("Time saved this month")},
        {formatTimeSaved(totalTimeSaved), QStringLiteral("Total time saved")},
        {locale.toString(totalWords), QStringLiteral("Words Quillorad")},
        {locale.toString(monthlyWords), QStringLiteral("Words this month")},
    };
}

// SPDX-License-Identifier: MIT
#pragma once

#include <QList>
#include <QLocale>
#include <QString>

// The activity card's figures: time saved is derived from the word counts with one fixed rate each time
// the card is drawn, never stored.
class ActivityStats final {
public:
    // Seconds saved per dictated word: typing at 40 words a minute against speaking at 130.
    static constexpr double secondsPerWord = 60.0 / 40 - 60.0 / 130;
    // The dashboard is wide from this many pixels on; a wide card shows its cells in one row.
    static constexpr double wideWidth = 820;

    struct Cell {
        QString value;
        QString label;
        bool operator==(const Cell &) const = default;
    };

    static double timeSaved(qint64 words) { return double(words) * secondsPerWord; }
    static QString formatTimeSaved(double seconds);
    static int columns(bool wide) { return wide ? 4 : 2; }
    // The four cells in reading order, numbers grouped as `locale` does.
    static QList<Cell> cells(double monthlyTimeSaved, double totalTimeSaved, qint64 totalWords,
                             qint64 monthlyWords, const QLocale &locale);
};

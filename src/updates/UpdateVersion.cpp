// SPDX-License-Identifier: MIT
#include "updates/UpdateVersion.h"

#include <QList>

namespace {

// Digit runs without their leading zeros, so that equal numbers have equal texts.
QList<QStringView> numericRuns(QStringView text) {
    QList<QStringView> runs;
    qsizetype i = 0;
    while (i < text.size()) {
        // QChar::isDigit also accepts digits of other scripts; the check against 0x7f limits runs
        // to ASCII 0 to 9, so every other character, digit or not, separates runs.
        if (!text[i].isDigit() || text[i].unicode() > 0x7f) {
            ++i;
            continue;
        }
        qsizetype start = i;
        while (i < text.size() && text[i].isDigit() && text[i].unicode() <= 0x7f)
            ++i;
        // Stops one character short of the run's end so that an all-zero run keeps one digit:
        // "007" becomes "7", "000" becomes "0".
        while (start < i - 1 && text[start] == u'0')
            ++start;
        runs.append(text.mid(start, i - start));
    }
    return runs;
}

// Runs carry no leading zeros, so a longer run is the larger number and runs of equal length
// compare digit by digit. "10" beats "9" on length and "12" loses to "19" as text. Runs of any
// length compare without overflow.
int compareRuns(QStringView left, QStringView right) {
    if (left.size() != right.size())
        return left.size() < right.size() ? -1 : 1;
    return left.compare(right);
}

} // namespace

int compareUpdateVersions(QStringView left, QStringView right) {
    const QList<QStringView> leftRuns = numericRuns(left);
    const QList<QStringView> rightRuns = numericRuns(right);
    const QStringView zero = u"0";
    // A side with fewer runs counts its missing runs as "0". "1.2" against "1.2.0" compares "0"
    // with "0" in the third round and returns 0.
    for (qsizetype i = 0; i < std::max(leftRuns.size(), rightRuns.size()); ++i) {
        const int order =
            compareRuns(i < leftRuns.size() ? leftRuns[i] : zero, i < rightRuns.size() ? rightRuns[i] : zero);
        if (order != 0)
            return order < 0 ? -1 : 1;
    }
    return 0;
}

// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

// The changed middle between two texts, in UTF-16 code units: the common prefix and suffix stay, the
// suffix never overlapping the prefix.
struct TextDiff {
    qsizetype position = 0;
    qsizetype removedLength = 0;
    QString inserted;

    static TextDiff between(const QString &before, const QString &after);
    bool isEmpty() const { return removedLength == 0 && inserted.isEmpty(); }
};

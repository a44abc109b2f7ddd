// SPDX-License-Identifier: MIT
#include "overlay/TextDiff.h"

#include <algorithm>

TextDiff TextDiff::between(const QString &before, const QString &after) {
    const qsizetype shorter = std::min(before.size(), after.size());
    qsizetype prefix = 0;
    while (prefix < shorter && before.at(prefix) == after.at(prefix))
        ++prefix;
    qsizetype suffix = 0;
    // The suffix scan is limited to what the prefix left of the shorter text, so the two never
    // overlap: "aa" to "aaa" gives position 2, nothing removed, "a" inserted.
    while (suffix < shorter - prefix &&
           before.at(before.size() - 1 - suffix) == after.at(after.size() - 1 - suffix))
        ++suffix;
    return TextDiff{prefix, before.size() - prefix - suffix,
                    after.mid(prefix, after.size() - prefix - suffix)};
}

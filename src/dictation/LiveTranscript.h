// SPDX-License-Identifier: MIT
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// The live transcript of one dictation: the latest recognition as the speech service sent it, and the
// text as shown, which carries the user's edits. A new recognition is merged word by word: the user's
// changes against the previous recognition are replayed at the matching places of the new one.
struct LiveTranscript {
    // Replacement of the old tokens [lower, upper) by `replacement`.
    struct Edit {
        qsizetype lower = 0;
        qsizetype upper = 0;
        QStringList replacement;

        bool operator==(const Edit &) const = default;
    };

    QString recognized;
    QString text;

    void rebaseUserEdits(const QString &recognition);

    // Maximal runs of letters and numbers, maximal runs of white space, and single other characters;
    // joined they give `text` back.
    static QStringList transcriptTokens(const QString &text);
    // The edits of a shortest edit script from `oldTokens` to `newTokens`, in ascending order.
    static QList<Edit> tokenEdits(const QStringList &oldTokens, const QStringList &newTokens);
    // Where `position` of the old tokens lands among the `newTokenCount` new ones after `edits`.
    static qsizetype mapThroughEdits(qsizetype position, const QList<Edit> &edits, qsizetype newTokenCount);
};

// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

// A range of text in UTF-16 code units.
struct TextRange {
    qsizetype location = 0;
    qsizetype length = 0;

    bool operator==(const TextRange &) const = default;
};

// The editable text view of the practice field, as its model drives it.
class PracticeTextView {
public:
    virtual ~PracticeTextView() = default;

    virtual TextRange selectedRange() const = 0;
    // Replaces the whole text; the change is no user edit and cannot be undone.
    virtual void setString(const QString &text) = 0;
    virtual void setSelectedRange(TextRange range) = 0;
    virtual void scrollToSelection() = 0;
    virtual void removeAllUndoActions() = 0;
};

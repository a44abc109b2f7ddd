// SPDX-License-Identifier: MIT
#pragma once

#include "app/PracticeTextView.h"

// A text view that keeps its string, its selection and whether it still has undo history.
class FakePracticeTextView final : public PracticeTextView {
public:
    TextRange selectedRange() const override { return selection; }
    void setString(const QString &text) override { string = text; }
    void setSelectedRange(TextRange range) override { selection = range; }
    void scrollToSelection() override { scrolledTo = selection; }
    void removeAllUndoActions() override { hasUndoHistory = false; }

    QString string;
    TextRange selection;
    TextRange scrolledTo{-1, -1};
    bool hasUndoHistory = true;
};

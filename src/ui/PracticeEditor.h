// SPDX-License-Identifier: MIT
#pragma once

#include "app/PracticeTextView.h"

#include <QPlainTextEdit>

class PracticeFieldModel;

// The practice field's plain-text editor. Typing goes into the model; the model's own changes (the
// dictated text) replace the text without an undo step and do not come back as typing.
class PracticeEditor final : public QPlainTextEdit, public PracticeTextView {
    Q_OBJECT

public:
    explicit PracticeEditor(PracticeFieldModel &model, QWidget *parent = nullptr);
    ~PracticeEditor() override;
    Q_DISABLE_COPY_MOVE(PracticeEditor)

    void setEditable(bool editable);
    // Takes the model's text when it differs, keeping the caret and the undo history otherwise.
    void syncText();

    TextRange selectedRange() const override;
    void setString(const QString &text) override;
    void setSelectedRange(TextRange range) override;
    void scrollToSelection() override;
    void removeAllUndoActions() override;

private:
    void typed();

    PracticeFieldModel &m_model;
    bool m_settingString = false;
};

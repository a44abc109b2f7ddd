// SPDX-License-Identifier: MIT
#pragma once

#include "overlay/EditHistory.h"

#include <QPlainTextEdit>
#include <functional>

// The overlay's live transcript, editable while the user speaks. A new recognition replaces only
// the changed middle of the text, so the caret and the user's edits survive; recognitions are not
// reported as edits and never become undo steps.
class TranscriptEditor final : public QPlainTextEdit {
    Q_OBJECT

public:
    explicit TranscriptEditor(QWidget *parent = nullptr);

    // The user started editing (a click or focus while editable).
    std::function<void()> onBegin;
    // The user changed the text; called with the whole text.
    std::function<void(const QString &)> onEdit;
    // A click is about to give the editor the keyboard: the window must accept the focus first.
    std::function<void()> onFocusRequest;
    // Asks whether the Control modifier of a key event comes only from the held hold-to-talk key (Right
    // Control by default): such a key is typed as plain text, not as a shortcut (not even one of the
    // application's, such as Quit's Ctrl+Q).
    void setControlIsHoldKey(std::function<bool()> query) { m_controlIsHoldKey = std::move(query); }

    void applyTranscriptDiff(const QString &text, bool editable);
    // Empty, without undo history, caret and scroll at the beginning.
    void clearLiveText();

protected:
    bool event(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void applyStyle();
    void replaceRange(qsizetype position, qsizetype removedLength, const QString &inserted);
    QString documentText() const;
    void userTextChanged();
    void restore(const std::optional<EditHistory::Result> &result);

    EditHistory m_history;
    QString m_shownText;
    bool m_applying = false;
    std::function<bool()> m_controlIsHoldKey;
};

// SPDX-License-Identifier: MIT
#pragma once

#include "app/PracticeTextView.h"

#include <QObject>
#include <QString>

// The practice field's text and where the next dictated text goes: the selection remembered when the
// dictation's microphone started. Positions are UTF-16 code units. Main thread only.
class PracticeFieldModel final : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)

public:
    using QObject::QObject;

    const QString &text() const { return m_text; }
    // Typing in the text view.
    void setText(const QString &text);
    TextRange capturedSelection() const { return m_capturedSelection; }
    // The view registers itself while it exists; null when it goes.
    void setEditor(PracticeTextView *editor) { m_editor = editor; }

    // Remembers the view's selection (or the end of the text without a view) and returns the text.
    QString captureSelectionAndText();
    // Replaces the remembered selection, clamped to the text, by `dictated`; the caret follows it.
    void insertAtCapturedSelection(const QString &dictated);
    // Empties the field and its undo history.
    void clearPracticeField();

signals:
    void textChanged();

private:
    QString m_text;
    PracticeTextView *m_editor = nullptr;
    TextRange m_capturedSelection;
};

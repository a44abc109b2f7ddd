// SPDX-License-Identifier: MIT
#include "app/PracticeFieldModel.h"

#include <algorithm>

// Equal text returns early, so textChanged is emitted only when the stored text really differs.
void PracticeFieldModel::setText(const QString &text) {
    if (m_text == text)
        return;
    m_text = text;
    emit textChanged();
}

QString PracticeFieldModel::captureSelectionAndText() {
    // Without a registered view the capture is an empty range at the end of the text, so the next
    // dictation is appended.
    m_capturedSelection = m_editor ? m_editor->selectedRange() : TextRange{m_text.size(), 0};
    return m_text;
}

void PracticeFieldModel::insertAtCapturedSelection(const QString &dictated) {
    const qsizetype length = m_text.size();
    // The capture may be older than edits that shortened the text, so both bounds are clamped into
    // it. For example, with 5 characters and a capture of {8, 3}, location becomes 5 and replaced
    // becomes 0, so the dictation is appended.
    const qsizetype location = std::min(m_capturedSelection.location, length);
    const qsizetype replaced = std::min(m_capturedSelection.length, length - location);
    QString text = m_text;
    text.replace(location, replaced, dictated);
    setText(text);
    if (!m_editor)
        return;
    m_editor->setString(m_text);
    // The caret lands right after the inserted text, with nothing selected.
    m_editor->setSelectedRange({location + dictated.size(), 0});
    m_editor->scrollToSelection();
}

void PracticeFieldModel::clearPracticeField() {
    setText({});
    if (!m_editor)
        return;
    m_editor->setString({});
    m_editor->removeAllUndoActions();
    m_editor->setSelectedRange({0, 0});
}

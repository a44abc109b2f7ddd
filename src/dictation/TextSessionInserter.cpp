// SPDX-License-Identifier: MIT
#include "TextSessionInserter.h"

#include "TextInserter.h"

#include <utility>

TextSessionInserter::TextSessionInserter(TextInserter &inserter)
    : m_inserter(inserter) {}

// The session id travels with the text unchanged.
void TextSessionInserter::insertPlainText(const QString &text,
                                          const std::optional<RunningApplication> &target,
                                          const QUuid &session) {
    m_inserter.insertPlainText(text, target, session);
}

void TextSessionInserter::insertFormattedText(const QString &plainText, const QString &html,
                                              const std::optional<RunningApplication> &target,
                                              const QUuid &session) {
    m_inserter.insertFormattedText(plainText, html, target, session);
}

// Assigns the inserter's single handler slot, so a later call replaces the earlier handler rather
// than adding a second one.
void TextSessionInserter::setPasteNotPostedHandler(std::function<void(const QUuid &session)> handler) {
    m_inserter.onPasteNotPosted = std::move(handler);
}

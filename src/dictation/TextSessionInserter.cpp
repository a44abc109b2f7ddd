// SPDX-License-Identifier: MIT
#include "TextSessionInserter.h"

#include "TextInserter.h"

TextSessionInserter::TextSessionInserter(TextInserter &inserter)
    : m_inserter(inserter) {}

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

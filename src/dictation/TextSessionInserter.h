// SPDX-License-Identifier: MIT
#pragma once

#include "SessionInserter.h"

class TextInserter;

// Text insertion through the clipboard and a synthetic paste, in the role the dictation controller uses.
class TextSessionInserter final : public SessionInserter {
public:
    explicit TextSessionInserter(TextInserter &inserter);

    void insertPlainText(const QString &text, const std::optional<RunningApplication> &target,
                         const QUuid &session) override;
    void insertFormattedText(const QString &plainText, const QString &html,
                             const std::optional<RunningApplication> &target, const QUuid &session) override;
    void setPasteNotPostedHandler(std::function<void(const QUuid &session)> handler) override;

private:
    TextInserter &m_inserter;
};

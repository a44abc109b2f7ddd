// SPDX-License-Identifier: MIT
#pragma once

#include "platform/RunningApplication.h"

#include <QUuid>
#include <functional>
#include <optional>

// Puts a dictation's result into the application that was in front.
class SessionInserter {
public:
    virtual ~SessionInserter() = default;

    virtual void insertPlainText(const QString &text, const std::optional<RunningApplication> &target,
                                 const QUuid &session) = 0;
    virtual void insertFormattedText(const QString &plainText, const QString &html,
                                     const std::optional<RunningApplication> &target,
                                     const QUuid &session) = 0;
    // Called later with the session of an insertion whose paste could not be posted into the target.
    virtual void setPasteNotPostedHandler(std::function<void(const QUuid &session)> handler) = 0;
};

// SPDX-License-Identifier: MIT
#pragma once

#include "settings/SharedConfig.h"

#include <QCoro/QCoroTask>

// The server rewriting of a screen-aware dictation: the reply is Markdown; failures carry a sentence
// for the user in `what()`.
class SessionRewriter {
public:
    virtual ~SessionRewriter() = default;

    virtual QCoro::Task<QString> refine(QString prompt, QString screenText,
                                        SharedConfig::DictationMode mode) = 0;
};

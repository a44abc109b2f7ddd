// SPDX-License-Identifier: MIT
#pragma once

#include "SessionRewriter.h"

class RefinementService;

// The server rewriting client in the role the dictation controller uses.
class RefinementSessionRewriter final : public SessionRewriter {
public:
    explicit RefinementSessionRewriter(RefinementService &refinement);

    QCoro::Task<QString> refine(QString prompt, QString screenText,
                                SharedConfig::DictationMode mode) override;

private:
    RefinementService &m_refinement;
};

// SPDX-License-Identifier: MIT
#include "RefinementSessionRewriter.h"

#include "RefinementService.h"

// Keeps only a reference, so the refinement service must outlive this adapter.
RefinementSessionRewriter::RefinementSessionRewriter(RefinementService &refinement)
    : m_refinement(refinement) {}

// Hands the request to the refinement service and returns that service's task unawaited, so the
// result and any exception reach the caller through that same task.
QCoro::Task<QString> RefinementSessionRewriter::refine(QString prompt, QString screenText,
                                                       SharedConfig::DictationMode mode) {
    return m_refinement.refine(std::move(prompt), std::move(screenText), mode);
}

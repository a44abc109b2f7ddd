// SPDX-License-Identifier: MIT
#include "WordUsageSessionRecorder.h"

#include "WordUsageService.h"

WordUsageSessionRecorder::WordUsageSessionRecorder(WordUsageService &usage)
    : m_usage(usage) {}

// Forwards every field unchanged, moving the strings and the optional token, and returns the
// service's task, so recording happens as the service runs it and its errors reach whoever awaits.
QCoro::Task<> WordUsageSessionRecorder::record(qint64 words, QUuid activityID, QString mode,
                                               std::optional<qint64> audioMs,
                                               std::optional<qint64> processingMs, QString outcome,
                                               std::optional<QString> ownerToken) {
    return m_usage.record(words, activityID, std::move(mode), audioMs, processingMs, std::move(outcome),
                          std::move(ownerToken));
}

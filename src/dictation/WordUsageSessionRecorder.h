// SPDX-License-Identifier: MIT
#pragma once

#include "SessionUsageRecorder.h"

class WordUsageService;

// The usage reporter in the role the dictation controller uses.
class WordUsageSessionRecorder final : public SessionUsageRecorder {
public:
    explicit WordUsageSessionRecorder(WordUsageService &usage);

    QCoro::Task<> record(qint64 words, QUuid activityID, QString mode, std::optional<qint64> audioMs,
                         std::optional<qint64> processingMs, QString outcome,
                         std::optional<QString> ownerToken) override;

private:
    WordUsageService &m_usage;
};

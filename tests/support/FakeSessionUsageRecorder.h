// SPDX-License-Identifier: MIT
#pragma once

#include "usage/SessionUsageRecorder.h"

#include <QList>

// Records every usage report.
class FakeSessionUsageRecorder final : public SessionUsageRecorder {
public:
    struct Record {
        qint64 words;
        QUuid activityID;
        QString mode;
        std::optional<qint64> audioMs;
        std::optional<qint64> processingMs;
        QString outcome;
        std::optional<QString> ownerToken;
    };

    QCoro::Task<> record(qint64 words, QUuid activityID, QString mode, std::optional<qint64> audioMs,
                         std::optional<qint64> processingMs, QString outcome,
                         std::optional<QString> ownerToken) override {
        records.append({words, activityID, mode, audioMs, processingMs, outcome, ownerToken});
        co_return;
    }

    QList<Record> records;
};

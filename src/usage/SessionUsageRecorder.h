// SPDX-License-Identifier: MIT
#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <QUuid>
#include <optional>

// Takes the usage record of one finished dictation session.
class SessionUsageRecorder {
public:
    virtual ~SessionUsageRecorder() = default;

    virtual QCoro::Task<> record(qint64 words, QUuid activityID, QString mode, std::optional<qint64> audioMs,
                                 std::optional<qint64> processingMs, QString outcome,
                                 std::optional<QString> ownerToken) = 0;
};

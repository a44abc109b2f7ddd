// SPDX-License-Identifier: MIT
#pragma once

#include <QJsonObject>
#include <QString>
#include <optional>

// One session's usage report waiting in the outbox, and the account that produced it.
struct PendingUsage {
    struct Activity {
        QString id;
        QString occurredAt;
        QString platform;
        QString mode;
        QString appVersion;
        std::optional<qint64> audioMs;
        std::optional<qint64> processingMs;
        QString outcome;

        // Failed and cancelled sessions go to telemetry; the rest count words.
        bool countsWords() const { return outcome != u"failed" && outcome != u"cancelled"; }
        QJsonObject toJson() const;
        static std::optional<Activity> fromJson(const QJsonObject &object);
    };

    QString owner;
    qint64 words = 0;
    Activity activity;

    QJsonObject toJson() const;
    // None unless every member is present with its type.
    static std::optional<PendingUsage> fromJson(const QJsonValue &value);
};

// SPDX-License-Identifier: MIT
#include "DiagnosticsLogOverFakes.h"

#include <QFile>
#include <QJsonDocument>

DiagnosticsLogOverFakes::DiagnosticsLogOverFakes(const Clock &clock, const QString &folder)
    : log({standard, clock, BundleInfo{}, workspace, ownWindows, accessibility, trust, inputState, folder}) {
    standard.setBool(QStringLiteral("macPasteDiagnosticsEnabled"), true);
}

QList<QJsonObject> DiagnosticsLogOverFakes::records() {
    log.waitUntilIdle();
    QList<QJsonObject> result;
    QFile file(log.filePath());
    if (!file.open(QIODevice::ReadOnly))
        return result;
    for (const QByteArray &line : file.readAll().split('\n')) {
        if (!line.isEmpty())
            result.append(QJsonDocument::fromJson(line).object());
    }
    return result;
}

QList<QJsonObject> DiagnosticsLogOverFakes::records(const QString &event) {
    QList<QJsonObject> result = records();
    result.removeIf(
        [&](const QJsonObject &record) { return record[QStringLiteral("event")].toString() != event; });
    return result;
}

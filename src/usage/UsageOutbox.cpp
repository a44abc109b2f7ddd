// SPDX-License-Identifier: MIT
#include "usage/UsageOutbox.h"

#include "platform/DefaultsStore.h"
#include "platform/SuiteKeys.h"

#include <QJsonArray>
#include <QJsonDocument>

UsageOutbox::UsageOutbox(DefaultsStore &suite)
    : m_suite(suite) {}

QList<PendingUsage> UsageOutbox::load() const {
    // When nothing has been stored yet, load returns an empty list.
    const std::optional<QByteArray> stored = m_suite.dataValue(SuiteKeys::usageOutbox);
    if (!stored)
        return {};
    // A parse error, or a document that is not an array, gives an empty array.
    const QJsonArray array = QJsonDocument::fromJson(*stored).array();
    QList<PendingUsage> entries;
    for (const QJsonValue &value : array) {
        // The next save writes back only the entries that decoded, so a damaged entry disappears
        // from the store at that point.
        if (std::optional<PendingUsage> entry = PendingUsage::fromJson(value))
            entries.append(std::move(*entry));
    }
    return entries;
}

void UsageOutbox::save(const QList<PendingUsage> &entries) {
    QJsonArray array;
    for (const PendingUsage &entry : entries)
        array.append(entry.toJson());
    // Every save replaces the whole stored array.
    m_suite.setData(SuiteKeys::usageOutbox, QJsonDocument(array).toJson(QJsonDocument::Compact));
}

void UsageOutbox::remove(const QString &owner, const QString &activityID) {
    QList<PendingUsage> entries = load();
    // Removes every matching entry, duplicates included. When nothing matches, the unchanged list
    // is still written back.
    entries.removeIf(
        [&](const PendingUsage &entry) { return entry.owner == owner && entry.activity.id == activityID; });
    save(entries);
}

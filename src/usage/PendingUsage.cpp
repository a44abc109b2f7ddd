// SPDX-License-Identifier: MIT
#include "usage/PendingUsage.h"

#include "platform/JsonInteger.h"

namespace {

// Absent is fine; present it must be a whole number.
bool readOptionalNumber(const QJsonObject &object, QStringView key, std::optional<qint64> &target) {
    // An absent key leaves target empty and still succeeds.
    if (!object.contains(key))
        return true;
    // A present value that JsonInteger::read cannot read leaves target empty and returns false,
    // which rejects the whole activity.
    target = JsonInteger::read(object.value(key));
    return target.has_value();
}

} // namespace

QJsonObject PendingUsage::Activity::toJson() const {
    QJsonObject object{
        {QStringLiteral("id"), id},
        {QStringLiteral("occurredAt"), occurredAt},
        {QStringLiteral("platform"), platform},
        {QStringLiteral("mode"), mode},
        {QStringLiteral("appVersion"), appVersion},
        {QStringLiteral("outcome"), outcome},
    };
    // Absent durations are left out of the object instead of being written as null, so fromJson
    // reads them back as absent.
    if (audioMs)
        object.insert(QStringLiteral("audioMs"), *audioMs);
    if (processingMs)
        object.insert(QStringLiteral("processingMs"), *processingMs);
    return object;
}

std::optional<PendingUsage::Activity> PendingUsage::Activity::fromJson(const QJsonObject &object) {
    Activity activity;
    // Each key is paired with the member it fills, so all six required texts are checked the same
    // way. A missing or non-string value rejects the activity.
    const std::pair<QStringView, QString *> texts[] = {
        {u"id", &activity.id},     {u"occurredAt", &activity.occurredAt}, {u"platform", &activity.platform},
        {u"mode", &activity.mode}, {u"appVersion", &activity.appVersion}, {u"outcome", &activity.outcome},
    };
    for (const auto &[key, target] : texts) {
        const QJsonValue value = object.value(key);
        if (!value.isString())
            return std::nullopt;
        *target = value.toString();
    }
    if (!readOptionalNumber(object, u"audioMs", activity.audioMs) ||
        !readOptionalNumber(object, u"processingMs", activity.processingMs))
        return std::nullopt;
    return activity;
}

QJsonObject PendingUsage::toJson() const {
    return QJsonObject{
        {QStringLiteral("owner"), owner},
        {QStringLiteral("words"), words},
        {QStringLiteral("activity"), activity.toJson()},
    };
}

std::optional<PendingUsage> PendingUsage::fromJson(const QJsonValue &value) {
    // A value that is not an object gives an empty object here. The owner check below then fails
    // and the result is empty.
    const QJsonObject object = value.toObject();
    const QJsonValue owner = object.value(u"owner");
    const std::optional<qint64> words = JsonInteger::read(object.value(u"words"));
    const QJsonValue activity = object.value(u"activity");
    // Any integer that JsonInteger::read accepts passes as words, including zero and negative
    // numbers.
    if (!owner.isString() || !words || !activity.isObject())
        return std::nullopt;
    const std::optional<Activity> decoded = Activity::fromJson(activity.toObject());
    if (!decoded)
        return std::nullopt;
    return PendingUsage{owner.toString(), *words, *decoded};
}

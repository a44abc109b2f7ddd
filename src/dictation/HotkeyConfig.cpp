// SPDX-License-Identifier: MIT
#include "dictation/HotkeyConfig.h"

#include "platform/EnumText.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <cmath>
#include <limits>

namespace {

// A JSON number that is a whole number no larger than `maximum`.
std::optional<quint64> wholeNumber(const QJsonValue &value, double maximum) {
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    if (number < 0 || number > maximum || std::trunc(number) != number)
        return std::nullopt;
    return quint64(number);
}

} // namespace

QByteArray HotkeyConfig::toJson() const {
    return QByteArrayLiteral("{\"kind\":\"") + EnumText::toString(kind).toUtf8() +
           QByteArrayLiteral("\",\"keyCode\":") + QByteArray::number(keyCode) +
           QByteArrayLiteral(",\"modifierFlagsRaw\":") + QByteArray::number(modifierFlagsRaw) + '}';
}

std::optional<HotkeyConfig> HotkeyConfig::fromJson(const QByteArray &json) {
    const QJsonDocument document = QJsonDocument::fromJson(json);
    if (!document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    const QJsonValue kindValue = object.value(QStringLiteral("kind"));
    const auto kind = kindValue.isString() ? EnumText::fromString<Kind>(kindValue.toString()) : std::nullopt;
    const auto keyCode =
        wholeNumber(object.value(QStringLiteral("keyCode")), std::numeric_limits<quint16>::max());
    // JSON numbers are doubles here; the modifier bits in use lie far below 2^53.
    const auto flags = wholeNumber(object.value(QStringLiteral("modifierFlagsRaw")), 9007199254740992.0);
    if (!kind || !keyCode || !flags)
        return std::nullopt;
    return HotkeyConfig{*kind, quint16(*keyCode), *flags};
}

// SPDX-License-Identifier: MIT
#include "platform/DefaultsStore.h"

#include <algorithm>
#include <limits>

namespace {

// Lists are stored with a marker element so that an empty list and a one-element list survive
// the INI round trip, where Qt would otherwise turn them into a plain string.
const QString listMarker = QStringLiteral("@List");

bool stringIsTrue(const QString &text) {
    for (const QChar c : text) {
        if (c.isSpace() || c == u'+' || c == u'-' || c == u'0')
            continue;
        return c == u'Y' || c == u'y' || c == u'T' || c == u't' || (c >= u'1' && c <= u'9');
    }
    return false;
}

// Whole part of a number, saturated at the ends of the 64-bit range (NaN reads as 0).
qint64 saturatedInteger(double number) {
    constexpr double limit = 9223372036854775808.0; // 2^63
    if (number >= limit)
        return std::numeric_limits<qint64>::max();
    if (number <= -limit)
        return std::numeric_limits<qint64>::min();
    return number == number ? qint64(number) : 0;
}

qint64 leadingInteger(const QString &text) {
    const QString trimmed = text.trimmed();
    qsizetype end = 0;
    if (end < trimmed.size() && (trimmed[end] == u'-' || trimmed[end] == u'+'))
        ++end;
    const qsizetype digits = end;
    while (end < trimmed.size() && trimmed[end].isDigit())
        ++end;
    bool ok = false;
    const qint64 value = trimmed.left(end).toLongLong(&ok);
    if (ok)
        return value;
    if (end > digits) // digits beyond the 64-bit range
        return trimmed.startsWith(u'-') ? std::numeric_limits<qint64>::min()
                                        : std::numeric_limits<qint64>::max();
    // Fractions such as "2.5" read as their whole part.
    const double number = trimmed.toDouble(&ok);
    return ok ? saturatedInteger(number) : 0;
}

bool isNumber(const QVariant &value) {
    switch (value.typeId()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
        return true;
    default:
        return false;
    }
}

} // namespace

void DefaultsStore::setObjects(const QList<std::pair<QString, QVariant>> &values) {
    for (const auto &[key, value] : values)
        setObject(key, value);
}

bool DefaultsStore::boolValue(const QString &key) const {
    const QVariant value = object(key);
    if (value.typeId() == QMetaType::QString)
        return stringIsTrue(value.toString());
    return isNumber(value) && value.toBool();
}

std::optional<bool> DefaultsStore::boolObject(const QString &key) const {
    const QVariant value = object(key);
    if (value.typeId() == QMetaType::Bool)
        return value.toBool();
    if (value.typeId() == QMetaType::QString && (value.toString() == u"true" || value.toString() == u"false"))
        return value.toString() == u"true";
    return std::nullopt;
}

qint64 DefaultsStore::integerValue(const QString &key) const {
    const QVariant value = object(key);
    if (value.typeId() == QMetaType::QString)
        return leadingInteger(value.toString());
    if (value.typeId() == QMetaType::Bool)
        return value.toBool() ? 1 : 0;
    if (value.typeId() == QMetaType::Double)
        return saturatedInteger(value.toDouble());
    if (value.typeId() == QMetaType::ULongLong)
        return qint64(std::min<qulonglong>(value.toULongLong(), std::numeric_limits<qint64>::max()));
    return isNumber(value) ? value.toLongLong() : 0;
}

std::optional<QString> DefaultsStore::stringValue(const QString &key) const {
    const QVariant value = object(key);
    if (value.typeId() == QMetaType::QString)
        return value.toString();
    if (isNumber(value))
        return value.toString();
    return std::nullopt;
}

std::optional<QStringList> DefaultsStore::stringListValue(const QString &key) const {
    const QVariant value = object(key);
    if (value.typeId() != QMetaType::QStringList && value.typeId() != QMetaType::QVariantList)
        return std::nullopt;
    QStringList result;
    const QVariantList items = value.toList();
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (items[i].typeId() != QMetaType::QString)
            return std::nullopt;
        if (i == 0 && items[i].toString() == listMarker)
            continue;
        result.append(items[i].toString());
    }
    return result;
}

std::optional<QByteArray> DefaultsStore::dataValue(const QString &key) const {
    const QVariant value = object(key);
    if (value.typeId() != QMetaType::QByteArray)
        return std::nullopt;
    return value.toByteArray();
}

void DefaultsStore::setStringList(const QString &key, const QStringList &value) {
    setObject(key, QVariant(QStringList{listMarker} + value));
}

int DefaultsStore::addChangeHandler(std::function<void()> changed) {
    if (m_changeHandlers.empty())
        watchForChanges();
    m_changeHandlers.emplace(++m_nextChangeHandler, std::move(changed));
    return m_nextChangeHandler;
}

void DefaultsStore::removeChangeHandler(int handler) {
    m_changeHandlers.erase(handler);
}

void DefaultsStore::notifyChange() const {
    // A handler may remove itself or add others while it runs.
    const auto handlers = m_changeHandlers;
    for (const auto &[id, changed] : handlers)
        changed();
}

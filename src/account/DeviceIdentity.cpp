// SPDX-License-Identifier: MIT
#include "account/DeviceIdentity.h"

#include "platform/DefaultsStore.h"
#include "platform/SuiteKeys.h"

#include <QRegularExpression>
#include <QUuid>

namespace {

// The canonical 8-4-4-4-12 hexadecimal form in either case. Braced or URN spellings, which QUuid also
// accepts, are replaced like any other malformed value. Anchored to the whole string: "$" alone would
// let a trailing line break through.
bool isUuidString(const QString &text) {
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(
        QStringLiteral("[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}")));
    return pattern.match(text).hasMatch();
}

} // namespace

DeviceIdentity::DeviceIdentity(DefaultsStore &suite)
    : m_suite(suite) {}

QMap<QString, QString> DeviceIdentity::deviceInfo() const {
    return {
        {QStringLiteral("id"), identifier()},
        {QStringLiteral("platform"), QStringLiteral("macos")},
        {QStringLiteral("name"), QStringLiteral("Mac")},
    };
}

QString DeviceIdentity::identifier() const {
    const std::optional<QString> stored = m_suite.stringValue(SuiteKeys::deviceID);
    if (stored && isUuidString(*stored))
        return *stored;
    const QString created = QUuid::createUuid().toString(QUuid::WithoutBraces).toLower();
    m_suite.setString(SuiteKeys::deviceID, created);
    return created;
}

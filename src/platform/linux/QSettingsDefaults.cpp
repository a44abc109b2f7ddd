// SPDX-License-Identifier: MIT
#include "QSettingsDefaults.h"

#include <QDir>
#include <QSettings>
#include <QStandardPaths>

namespace {

QString configFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/quillora");
}

} // namespace

QSettingsDefaults::QSettingsDefaults(QString filePath)
    : m_filePath(std::move(filePath)) {}

std::unique_ptr<QSettingsDefaults> QSettingsDefaults::suite(const QString &suiteName) {
    if (suiteName.isEmpty() || !QDir().mkpath(configFolder()))
        return standard();
    return std::make_unique<QSettingsDefaults>(configFolder() + u'/' + suiteName + QStringLiteral(".ini"));
}

std::unique_ptr<QSettingsDefaults> QSettingsDefaults::standard() {
    QDir().mkpath(configFolder());
    return std::make_unique<QSettingsDefaults>(configFolder() + QStringLiteral("/standard.ini"));
}

QVariant QSettingsDefaults::object(const QString &key) const {
    return QSettings(m_filePath, QSettings::IniFormat).value(key);
}

void QSettingsDefaults::setObject(const QString &key, const QVariant &value) {
    QSettings(m_filePath, QSettings::IniFormat).setValue(key, value);
}

void QSettingsDefaults::removeObject(const QString &key) {
    QSettings(m_filePath, QSettings::IniFormat).remove(key);
}

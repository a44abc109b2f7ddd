// SPDX-License-Identifier: MIT
#include "platform/linux/QSettingsDefaults.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QSettings>
#include <QStandardPaths>

namespace {

constexpr QFile::Permissions ownerOnlyFile = QFile::ReadOwner | QFile::WriteOwner;
constexpr QFile::Permissions ownerOnlyFolder = ownerOnlyFile | QFile::ExeOwner;
constexpr QFile::Permissions groupOrOthers = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                                             QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;

QString configFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/quillora");
}

// The files hold the account's e-mail, the device id and the usage outbox: the folder is the owner's
// alone, and a folder left open by an earlier version is closed.
bool makePrivateConfigFolder() {
    const QString folder = configFolder();
    const QFileInfo info(folder);
    if (info.isDir())
        return !(info.permissions() & groupOrOthers) || QFile::setPermissions(folder, ownerOnlyFolder);
    return QDir().mkpath(info.absolutePath()) && QDir().mkdir(folder, ownerOnlyFolder);
}

// Qt writes the file by replacing it with a copy that keeps the old file's permissions, so the file is
// made the owner's alone before the first write.
void makePrivateFile(const QString &path) {
    QFile file(path);
    if (!file.exists())
        file.open(QIODevice::WriteOnly, ownerOnlyFile);
    else if (file.permissions() & groupOrOthers)
        file.setPermissions(ownerOnlyFile);
}

} // namespace

QSettingsDefaults::QSettingsDefaults(QString filePath)
    : m_filePath(std::move(filePath)) {}

QSettingsDefaults::~QSettingsDefaults() = default;

std::unique_ptr<QSettingsDefaults> QSettingsDefaults::suite(const QString &suiteName) {
    if (suiteName.isEmpty() || !makePrivateConfigFolder())
        return standard();
    return std::make_unique<QSettingsDefaults>(configFolder() + u'/' + suiteName + QStringLiteral(".ini"));
}

std::unique_ptr<QSettingsDefaults> QSettingsDefaults::standard() {
    makePrivateConfigFolder();
    return std::make_unique<QSettingsDefaults>(configFolder() + QStringLiteral("/standard.ini"));
}

// Qt remembers a file's size and time with what it read and skips unchanged files. Reading a file that
// is missing when Qt looks and present a moment later pairs "nothing" with the new file's size and time,
// and the value another process just wrote would stay unseen until the file changes again. A missing file
// has no values, so Qt is not asked.
QVariant QSettingsDefaults::object(const QString &key) const {
    if (!QFileInfo::exists(m_filePath))
        return {};
    return QSettings(m_filePath, QSettings::IniFormat).value(key);
}

void QSettingsDefaults::setObject(const QString &key, const QVariant &value) {
    makePrivateFile(m_filePath);
    QSettings(m_filePath, QSettings::IniFormat).setValue(key, value);
}

// One file write (with its sync to disk) for all of them.
void QSettingsDefaults::setObjects(const QList<std::pair<QString, QVariant>> &values) {
    makePrivateFile(m_filePath);
    QSettings settings(m_filePath, QSettings::IniFormat);
    for (const auto &[key, value] : values)
        settings.setValue(key, value);
}

void QSettingsDefaults::removeObject(const QString &key) {
    makePrivateFile(m_filePath);
    QSettings(m_filePath, QSettings::IniFormat).remove(key);
}

void QSettingsDefaults::watchForChanges() {
    if (m_watcher)
        return;
    m_watcher = std::make_unique<QFileSystemWatcher>();
    QObject::connect(m_watcher.get(), &QFileSystemWatcher::fileChanged, m_watcher.get(),
                     [this] { rewatch(); });
    QObject::connect(m_watcher.get(), &QFileSystemWatcher::directoryChanged, m_watcher.get(),
                     [this] { rewatch(); });
    rewatch();
}

// A file replaced by rename drops out of the watch; it is added again once it exists.
void QSettingsDefaults::rewatch() {
    const QString folder = QFileInfo(m_filePath).absolutePath();
    if (!m_watcher->directories().contains(folder))
        m_watcher->addPath(folder);
    if (!m_watcher->files().contains(m_filePath) && QFileInfo::exists(m_filePath))
        m_watcher->addPath(m_filePath);
    notifyChange();
}

// SPDX-License-Identifier: MIT
#include "platform/linux/LinuxBundleLocation.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <sys/statvfs.h>

LinuxBundleLocation::LinuxBundleLocation()
    : m_executable(QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath())
    , m_appImage(
          appImageFor(qEnvironmentVariable("APPIMAGE"), qEnvironmentVariable("APPDIR"), m_executable)) {}

std::optional<QString> LinuxBundleLocation::appImageFor(const QString &appImage, const QString &appDir,
                                                        const QString &executable) {
    // Programs started from another AppImage inherit its variables: trust them only inside its mount.
    if (appImage.isEmpty() || appDir.isEmpty())
        return std::nullopt;
    const QString mount = QFileInfo(appDir).canonicalFilePath();
    if (mount.isEmpty() || !executable.startsWith(mount + u'/'))
        return std::nullopt;
    return appImage;
}

QString LinuxBundleLocation::bundlePath() const {
    return m_appImage.value_or(m_executable);
}

bool LinuxBundleLocation::isApplicationBundle() const {
    return m_appImage || m_executable.startsWith(QStringLiteral("/usr/")) ||
           m_executable.startsWith(QStringLiteral("/opt/"));
}

std::optional<bool> LinuxBundleLocation::isOnReadOnlyVolume() const {
    // A packaged program is stable wherever it is, also on a read-only /usr; the executable inside an
    // AppImage always lies on its read-only mount and says nothing.
    if (!m_appImage)
        return false;
    struct statvfs info {};
    if (statvfs(QFile::encodeName(*m_appImage).constData(), &info) != 0)
        return std::nullopt;
    return (info.f_flag & ST_RDONLY) != 0;
}

QString LinuxBundleLocation::installedLocation() const {
    return QDir::homePath() + QStringLiteral("/Applications/Quillora.AppImage");
}

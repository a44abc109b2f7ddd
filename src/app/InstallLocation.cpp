// SPDX-License-Identifier: MIT
#include "app/InstallLocation.h"
#include "platform/BundleLocation.h"
#include "platform/ProcessLauncher.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

InstallLocation::InstallLocation(const BundleLocation &bundle, ProcessLauncher &launcher,
                                 std::function<void()> terminate)
    : m_bundle(bundle)
    , m_launcher(launcher)
    , m_terminate(std::move(terminate)) {}

bool InstallLocation::isInStableLocation() const {
    if (m_bundle.bundlePath().contains(QStringLiteral("/AppTranslocation/")))
        return false;
    return !isRunningFromDiskImage();
}

bool InstallLocation::isRunningFromDiskImage() const {
    return m_bundle.isOnReadOnlyVolume().value_or(false);
}

bool InstallLocation::installedCopyExists() const {
    return QFileInfo::exists(m_bundle.installedLocation());
}

bool InstallLocation::isLoginItemRegistrationAllowed() const {
    return m_bundle.isApplicationBundle() && isInStableLocation();
}

std::optional<QString> InstallLocation::moveToApplications() {
    const QString installed = m_bundle.installedLocation();
    const QString folder = QFileInfo(installed).absolutePath();
    if (!QDir().mkpath(folder))
        return QStringLiteral("the folder “%1” could not be created").arg(folder);
    QFile existing(installed);
    if (existing.exists() && !existing.remove())
        return existing.errorString();
    QFile bundle(m_bundle.bundlePath());
    if (!bundle.copy(installed))
        return bundle.errorString();
    QFile copy(installed);
    copy.setPermissions(copy.permissions() | QFile::ExeOwner | QFile::ExeUser | QFile::ExeGroup |
                        QFile::ExeOther);
    removeQuarantine(installed);
    relaunchInstalledCopy();
    return std::nullopt;
}

void InstallLocation::removeQuarantine(const QString &bundlePath) {
    // Does not exist on Linux: the start fails, which is ignored.
    m_launcher.run(QStringLiteral("/usr/bin/xattr"),
                   {QStringLiteral("-dr"), QStringLiteral("com.apple.quarantine"), bundlePath});
}

void InstallLocation::relaunchInstalledCopy() {
    // The path is the shell's argument, never part of its command text. The AppImage runtime's
    // variables describe this copy, not the new one.
    m_launcher.start(QStringLiteral("/bin/sh"),
                     {QStringLiteral("-c"),
                      QStringLiteral("sleep 0.4; exec env -u APPIMAGE -u APPDIR -u ARGV0 -u OWD \"$1\""),
                      QStringLiteral("sh"), m_bundle.installedLocation()});
    m_terminate();
}

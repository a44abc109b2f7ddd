// SPDX-License-Identifier: MIT
#include "InstallLocationGateModel.h"
#include "InstallLocation.h"

InstallLocationGateModel::InstallLocationGateModel(InstallLocation &location,
                                                   std::function<void()> showInFileManager,
                                                   std::function<void()> quit, QObject *parent)
    : QObject(parent)
    , m_location(location)
    , m_showInFileManager(std::move(showInFileManager))
    , m_quit(std::move(quit)) {}

QString InstallLocationGateModel::explanation() const {
    if (m_location.installedCopyExists())
        return QStringLiteral(
            "You're running the copy from the disk image. macOS only lets Quillora keep its Microphone and "
            "Accessibility permissions when it runs from your Applications folder, where you've already "
            "installed "
            "it. Open that copy to continue.");
    return QStringLiteral(
        "You're running Quillora from the disk image. macOS won't let it keep the Microphone and "
        "Accessibility permissions it needs until it lives in your Applications folder. Move it "
        "there and Quillora will reopen automatically.");
}

QString InstallLocationGateModel::primaryTitle() const {
    return m_location.installedCopyExists() ? QStringLiteral("Open installed Quillora")
                                            : QStringLiteral("Move to Applications & relaunch");
}

void InstallLocationGateModel::primaryAction() {
    m_errorMessage.clear();
    m_working = true;
    emit changed();
    if (m_location.installedCopyExists()) {
        m_location.relaunchInstalledCopy();
        return;
    }
    if (const std::optional<QString> error = m_location.moveToApplications()) {
        m_working = false;
        m_errorMessage =
            QStringLiteral("Couldn't move Quillora automatically (") + *error +
            QStringLiteral("). Open the disk image, drag Quillora onto the Applications folder, then "
                           "launch it from there.");
        emit changed();
    }
}

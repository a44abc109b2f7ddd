// SPDX-License-Identifier: MIT
#include "app/InstallLocationGateModel.h"
#include "app/InstallLocation.h"
#include "platform/DesktopWording.h"

using Text = DesktopWording::Text;

// The two callbacks are stored unchanged and run only by showInFinder and quit. The location is
// held by reference, so it must outlive the model.
InstallLocationGateModel::InstallLocationGateModel(InstallLocation &location,
                                                   std::function<void()> showInFileManager,
                                                   std::function<void()> quit, QObject *parent)
    : QObject(parent)
    , m_location(location)
    , m_showInFileManager(std::move(showInFileManager))
    , m_quit(std::move(quit)) {}

QString InstallLocationGateModel::explanation() const {
    return DesktopWording::text(m_location.installedCopyExists() ? Text::gateInstalledCopy
                                                                 : Text::gateNotInstalled);
}

QString InstallLocationGateModel::primaryTitle() const {
    return m_location.installedCopyExists() ? QStringLiteral("Open installed Quillora")
                                            : DesktopWording::text(Text::gateMoveButton);
}

// The error is cleared and working is set before acting, so the page shows progress at once. With
// an installed copy it only relaunches that copy and leaves working true. Otherwise it tries the
// move, and only a failed move resets working and fills in the error.
void InstallLocationGateModel::primaryAction() {
    m_errorMessage.clear();
    m_working = true;
    emit changed();
    if (m_location.installedCopyExists()) {
        m_location.relaunchInstalledCopy();
        return;
    }
    // A returned text means the move failed; nullopt skips the block, and working stays true.
    if (const std::optional<QString> error = m_location.moveToApplications()) {
        m_working = false;
        m_errorMessage = QStringLiteral("Couldn't move Quillora automatically (") + *error +
                         QStringLiteral("). ") + DesktopWording::text(Text::gateMoveFailedAdvice);
        emit changed();
    }
}

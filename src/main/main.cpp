// SPDX-License-Identifier: MIT
#include "diagnostics/DiagnosticsLog.h"
#include "main/AppComposition.h"
#include "main/Shell.h"
#include "platform/linux/ProcessExit.h"
#include "platform/linux/ProcessMemory.h"
#include "platform/linux/SingleInstance.h"
#include "platform/linux/TerminationSignals.h"

#include <QApplication>
#include <QLoggingCategory>
#include <QStyle>
#include <QTimer>

namespace {

Q_LOGGING_CATEGORY(lcApp, "app.quillora.app")

// Long enough for the window manager to map the main window and for its first paint.
constexpr int firstFrameWaitMs = 2000;

// Returns once everything it built is gone, the application object last.
int run(int argc, char *argv[]) {
    QApplication::setApplicationName(QStringLiteral("Quillora"));
    QApplication::setOrganizationDomain(QStringLiteral("quillora.app"));
    QApplication::setDesktopFileName(QStringLiteral("quillora"));
    // Qt's X11 connection takes the variable out of the environment.
    const QByteArray startupID = qgetenv("DESKTOP_STARTUP_ID");
    QApplication application(argc, argv);

    // Before anything else: a second copy would listen to the keyboard and paste a second time.
    const std::optional<QString> folder = SingleInstance::privateFolder();
    if (!folder) {
        qCCritical(lcApp)
            << "Quillora needs a private runtime folder ($XDG_RUNTIME_DIR) to run once per user";
        return 1;
    }
    SingleInstance instance(*folder);
    switch (instance.start(startupID)) {
    case SingleInstance::Outcome::handedOver:
        return 0;
    case SingleInstance::Outcome::failed:
        qCCritical(lcApp) << "Quillora is running but does not answer";
        return 1;
    case SingleInstance::Outcome::primary:
        break;
    }

    // Closing the window leaves the tray; the process ends by Quit, the install gate or a relaunch.
    QApplication::setQuitOnLastWindowClosed(false);
    // Always light, whatever the desktop's theme.
    QApplication::setStyle(QStringLiteral("Fusion"));
    QApplication::setPalette(QApplication::style()->standardPalette());

    AppComposition composition;

    // Lock and socket go first, so that a copy started by a relaunch becomes the running one. The
    // composition's end puts the user's clipboard back.
    const auto quit = [&instance] {
        instance.release();
        QCoreApplication::quit();
    };
    QObject::connect(&application, &QCoreApplication::aboutToQuit, &instance, &SingleInstance::release);
    TerminationSignals termination;
    QObject::connect(&termination, &TerminationSignals::terminationRequested, quit);

    Shell shell(composition, [&instance] { instance.release(); });
    QObject::connect(&shell, &Shell::quitRequested, quit);
    QObject::connect(&instance, &SingleInstance::reopenRequested, &shell, &Shell::bringToFront);

    composition.diagnostics().logDiagnosticsStarted();
    shell.showAtLaunch();
    // Once the window has painted its first frame, what the start-up freed goes back to the system.
    QTimer::singleShot(firstFrameWaitMs, [] { ProcessMemory::releaseFreeHeap(); });
    return QApplication::exec();
}

} // namespace

int main(int argc, char *argv[]) {
    ProcessExit::withoutStaticDestructors(run(argc, argv));
}

// SPDX-License-Identifier: MIT
#include "QSettingsDefaults.h"
#include "SingleInstance.h"
#include "TerminationSignals.h"

#include <QApplication>
#include <QLoggingCategory>
#include <QScreen>
#include <QStyle>
#include <QWidget>

namespace {

Q_LOGGING_CATEGORY(lcApp, "app.quillora.app")

constexpr QSize minimumWindowSize(520, 568);
constexpr QSize defaultWindowSize(1060, 788);

// Centred on the primary screen at the default size, never smaller than the content's minimum.
void placeMainWindow(QWidget &window) {
    window.setWindowTitle(QStringLiteral("Quillora"));
    window.setMinimumSize(minimumWindowSize);
    window.resize(defaultWindowSize);
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        QRect frame({}, defaultWindowSize);
        frame.moveCenter(screen->availableGeometry().center());
        window.move(frame.topLeft());
    }
}

// The start: before onboarding is complete the window comes to the front; after it (a start at login)
// it is shown without taking the focus from the application in front.
void showAtLaunch(QWidget &window, bool onboardingComplete) {
    window.setAttribute(Qt::WA_ShowWithoutActivating, onboardingComplete);
    window.show();
    if (!onboardingComplete) {
        window.raise();
        window.activateWindow();
    }
}

// A later start of the application: show, raise and activate the main window.
void bringToFront(QWidget &window) {
    window.setAttribute(Qt::WA_ShowWithoutActivating, false);
    if (window.isMinimized())
        window.showNormal();
    else
        window.show();
    window.raise();
    window.activateWindow();
}

} // namespace

int main(int argc, char *argv[]) {
    QApplication::setApplicationName(QStringLiteral("Quillora"));
    QApplication::setOrganizationDomain(QStringLiteral("quillora.app"));
    QApplication::setDesktopFileName(QStringLiteral("quillora"));
    QApplication application(argc, argv);

    // Before anything else: a second copy would listen to the keyboard and paste a second time.
    const std::optional<QString> folder = SingleInstance::privateFolder();
    if (!folder) {
        qCCritical(lcApp)
            << "Quillora needs a private runtime folder ($XDG_RUNTIME_DIR) to run once per user";
        return 1;
    }
    SingleInstance instance(*folder);
    switch (instance.start()) {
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

    // Lock and socket go first, so that a copy started by a relaunch becomes the running one.
    const auto quit = [&instance] {
        instance.release();
        QCoreApplication::quit();
    };
    TerminationSignals termination;
    QObject::connect(&termination, &TerminationSignals::terminationRequested, quit);
    QObject::connect(&application, &QCoreApplication::aboutToQuit, &instance, &SingleInstance::release);

    QWidget window;
    placeMainWindow(window);
    QObject::connect(&instance, &SingleInstance::reopenRequested, &window,
                     [&window] { bringToFront(window); });
    showAtLaunch(window, QSettingsDefaults::suite(QStringLiteral("group.app.quillora.shared"))
                             ->boolValue(QStringLiteral("macOnboardingComplete")));
    return QApplication::exec();
}

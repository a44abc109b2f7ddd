// SPDX-License-Identifier: MIT
#include "AppComposition.h"
#include "AppState.h"
#include "AppVersion.h"
#include "DesktopTrayHost.h"
#include "DiagnosticsLog.h"
#include "DictationController.h"
#include "DictationSettings.h"
#include "LanguageChoices.h"
#include "LanguageChoicesModel.h"
#include "LinuxBundleLocation.h"
#include "MacPermissions.h"
#include "MainWindow.h"
#include "MessageBoxUpdateDialogs.h"
#include "OnboardingModel.h"
#include "OnboardingPages.h"
#include "OnboardingView.h"
#include "PermissionsStep.h"
#include "PermissionsStepModel.h"
#include "PracticeStepModel.h"
#include "ProcessExit.h"
#include "RootPages.h"
#include "SharedConfig.h"
#include "SingleInstance.h"
#include "TerminationSignals.h"
#include "TextInserter.h"
#include "TrayMenu.h"
#include "TrayMenuModel.h"
#include "UpdaterController.h"
#include "Workspace.h"

#include <QApplication>
#include <QLoggingCategory>
#include <QScreen>
#include <QStyle>
#include <QWindow>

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
// it is shown without taking the focus from the application in front (Qt::WA_ShowWithoutActivating, set
// before the native window is made). Later showings are asked for by the user and may take the focus.
void showAtLaunch(QWidget &window, bool onboardingComplete) {
    window.show();
    window.setAttribute(Qt::WA_ShowWithoutActivating, false);
    if (!onboardingComplete) {
        window.raise();
        window.activateWindow();
    }
}

// The onboarding container over the coordinator: its model follows the step, the permissions and the
// dictation's busy flag; its buttons ask the coordinator to move.
QWidget *onboardingPage(AppState &state, const OnboardingPages &pages) {
    auto *model = new OnboardingModel;
    const auto follow = [&state, model] {
        model->setStep(static_cast<OnboardingModel::Step>(state.step()));
        model->setPermissions(state.permissions().micGranted(), state.permissions().accessibilityGranted());
        model->setBusy(state.dictation().isBusy());
    };
    follow();
    for (auto signal : {&AppState::stepChanged, &AppState::isRecordingChanged, &AppState::changed})
        QObject::connect(&state, signal, model, follow);
    QObject::connect(&state.dictation(), &DictationController::publishedChanged, model, follow);
    QObject::connect(model, &OnboardingModel::backRequested, &state, &AppState::goBackStep);
    QObject::connect(model, &OnboardingModel::advanceRequested, &state, &AppState::advanceStep);
    QObject::connect(model, &OnboardingModel::finishRequested, &state, &AppState::finishConfiguration);
    auto *view =
        new OnboardingView(*model, [&pages](OnboardingModel::Step step, OnboardingModel &onboarding) {
            return pages.create(step, onboarding);
        });
    model->setParent(view);
    return view;
}

// The permissions page of a returning user who lost a permission, with its own way to the dashboard.
QWidget *returningPermissions(AppComposition &composition) {
    auto *model = new PermissionsStepModel(composition.appState(), composition.clock(), true);
    auto *page = new PermissionsStep(*model);
    model->setParent(page);
    return page;
}

// The dashboard's language card: the same choice, the cards one above the other.
QWidget *dashboardLanguages(AppComposition &composition) {
    auto *model = new LanguageChoicesModel(composition.appState(), composition.config());
    auto *choices = new LanguageChoices(*model, true);
    model->setParent(choices);
    return choices;
}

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
    AppState &state = composition.appState();

    // Lock and socket go first, so that a copy started by a relaunch becomes the running one. The
    // composition's end puts the user's clipboard back.
    const auto quit = [&instance] {
        instance.release();
        QCoreApplication::quit();
    };
    QObject::connect(&application, &QCoreApplication::aboutToQuit, &instance, &SingleInstance::release);
    TerminationSignals termination;
    QObject::connect(&termination, &TerminationSignals::terminationRequested, quit);

    MessageBoxUpdateDialogs updateDialogs(composition.workspace());
    UpdaterController updater({composition.clock(), composition.sharedDefaults(), composition.network(),
                               updateDialogs, composition.launcher(), appVersionText(composition.bundle()),
                               composition.bundleLocation().appImagePath().value_or(QString()),
                               UpdaterController::builtInPublicKey(), [&instance] { instance.release(); }});
    QObject::connect(&updater, &UpdaterController::quitRequested, quit);

    DesktopTrayHost trayHost;
    TrayMenuModel trayModel({composition.clock(),
                             TrayMenuModel::coordinatorOf(
                                 state, composition.keychain(), composition.keyboardLayout(),
                                 [&composition](const FormattedText &text) {
                                     composition.textInserter().copyToClipboard(text.plainText, text.html);
                                 }),
                             state.launchAtLogin(), updater, composition.standardDefaults(),
                             composition.diagnostics(), composition.workspace(), composition.systemSettings(),
                             trayHost, composition.loginItemPath(), appVersionText(composition.bundle())});
    TrayMenu tray(trayModel);

    const OnboardingPages onboardingPages({
        .auth = state.auth(),
        .session = state.sessionService(),
        .writeConsent = [&state](bool consent) { state.setSignInConsent(consent); },
        .workspace = composition.workspace(),
        .permissions = state.permissions(),
        .clock = composition.clock(),
        .refreshPermissions = [&state] { state.refreshPermissions(); },
        .languageChoices = [&state,
                            &composition] { return new LanguageChoicesModel(state, composition.config()); },
        .practice =
            [&state, &composition] {
                return new PracticeStepModel({state.dictation(), state.polishedHotkeys(),
                                              composition.keyboardLayout(), composition.workspace(),
                                              composition.activations(), SharedConfig::websiteURL()});
            },
    });
    RootPages pages({
        .state = state,
        .installLocation = composition.installLocation(),
        .keychain = composition.keychain(),
        .config = composition.config(),
        .revealBundle =
            [&composition] { composition.workspace().revealFile(composition.bundleLocation().bundlePath()); },
        .quit = quit,
        .copyToClipboard =
            [&composition](const QString &plainText, const QString &html) {
                return composition.textInserter().copyToClipboard(plainText, html);
            },
        .openLoginItems = [&trayModel] { trayModel.openLoginItemSettings(); },
        .versionText = appVersionText(composition.bundle()),
        .onboarding = [&state, &onboardingPages] { return onboardingPage(state, onboardingPages); },
        .returningPermissions = [&composition] { return returningPermissions(composition); },
        .dictationSettings =
            [&composition] {
                return DictationSettings::create(composition.appState(), composition.localKeyMonitor(),
                                                 composition.keyboardLayout(), composition.motion());
            },
        .languageChoices = [&composition] { return dashboardLanguages(composition); },
    });
    const std::unique_ptr<MainWindow> window = pages.makeWindow();
    placeMainWindow(*window);
    // Ctrl+Q quits from every window of the application.
    window->addAction(tray.quitAction());
    composition.addWindowAction(tray.quitAction());
    // Qt hands this to the native window only when it makes it, which `winId` below does.
    window->setAttribute(Qt::WA_ShowWithoutActivating, state.onboardingComplete());
    // The coordinator brings this window forward when it activates the application.
    window->winId();
    composition.setMainWindow(window->windowHandle());

    // A later start of the application, or "Open Quillora…": the widget is shown as a widget, then
    // activated as the coordinator does it.
    Workspace &workspace = composition.workspace();
    const auto bringToFront = [&window, &workspace](const QByteArray &startupID) {
        if (window->isMinimized())
            window->showNormal();
        else
            window->show();
        workspace.activateMainWindow(startupID);
    };
    QObject::connect(&trayModel, &TrayMenuModel::openMainWindowRequested, window.get(),
                     [bringToFront] { bringToFront({}); });
    QObject::connect(&instance, &SingleInstance::reopenRequested, window.get(), bringToFront);

    composition.diagnostics().logDiagnosticsStarted();
    showAtLaunch(*window, state.onboardingComplete());
    return QApplication::exec();
}

} // namespace

int main(int argc, char *argv[]) {
    ProcessExit::withoutStaticDestructors(run(argc, argv));
}

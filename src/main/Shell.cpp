// SPDX-License-Identifier: MIT
#include "main/Shell.h"

#include "account/KeychainStore.h"
#include "account/SessionService.h"
#include "app/AppState.h"
#include "app/AppStateHotkeySettings.h"
#include "app/AppVersion.h"
#include "app/CopyLatestModel.h"
#include "app/DashboardModel.h"
#include "app/DictationSettingsModel.h"
#include "app/InstallLocation.h"
#include "app/InstallLocationGateModel.h"
#include "app/LanguageChoicesModel.h"
#include "app/OnboardingModel.h"
#include "app/PermissionsStepModel.h"
#include "app/PracticeStepModel.h"
#include "dictation/DictationController.h"
#include "dictation/HotkeyManager.h"
#include "dictation/HotkeyTexts.h"
#include "dictation/MacPermissions.h"
#include "main/AppComposition.h"
#include "paste/TextInserter.h"
#include "platform/Workspace.h"
#include "platform/linux/LinuxBundleLocation.h"
#include "settings/SharedConfig.h"
#include "ui/DashboardView.h"
#include "ui/DictationSettings.h"
#include "ui/InstallLocationGate.h"
#include "ui/LanguageChoices.h"
#include "ui/MainWindow.h"
#include "ui/OnboardingView.h"
#include "ui/PermissionsStep.h"
#include "ui/ReturningPermissionsPage.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

namespace {

// Width by height in pixels. `placeMainWindow` applies both: the minimum is the smallest size the
// user can drag the window down to, and the default is the size of the first showing.
constexpr QSize minimumWindowSize(520, 568);
constexpr QSize defaultWindowSize(1060, 788);

// Centred on the primary screen at the default size, never smaller than the content's minimum.
void placeMainWindow(QWidget &window) {
    window.setWindowTitle(QStringLiteral("Quillora"));
    window.setMinimumSize(minimumWindowSize);
    window.resize(defaultWindowSize);
    // `primaryScreen` is null when Qt sees no screen. The window then keeps the default size at
    // whatever position the window system chooses.
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        // A rectangle of the default size is centred on the available geometry, which leaves out
        // the desktop's panels. For an available area of 1920×1040 at the origin, the centre is
        // (959, 519) and the top-left comes out at (430, 126).
        QRect frame({}, defaultWindowSize);
        frame.moveCenter(screen->availableGeometry().center());
        window.move(frame.topLeft());
    }
}

} // namespace

// Members are built in the order they are declared in Shell.h, and this list depends on that
// order. `m_updater` takes `m_versionText` and `m_updateDialogs`, `m_trayModel` takes `m_updater`
// and `m_trayHost`, and the three helper calls read `m_state` and `m_composition`, all of which
// are declared earlier. A missing AppImage path reaches the updater as an empty string.
Shell::Shell(AppComposition &composition, std::function<void()> releaseInstance, QObject *parent)
    : QObject(parent)
    , m_composition(composition)
    , m_state(composition.appState())
    , m_versionText(appVersionText(composition.bundle()))
    , m_updateDialogs(composition.workspace())
    , m_updater({composition.clock(), composition.sharedDefaults(), composition.network(), m_updateDialogs,
                 composition.launcher(), m_versionText,
                 composition.bundleLocation().appImagePath().value_or(QString()),
                 UpdaterController::builtInPublicKey(), std::move(releaseInstance)})
    , m_trayModel({composition.clock(), trayCoordinator(), m_state.launchAtLogin(), m_updater,
                   composition.standardDefaults(), composition.diagnostics(), composition.workspace(),
                   composition.systemSettings(), m_trayHost, composition.loginItemPath(), m_versionText})
    , m_tray(m_trayModel)
    , m_onboardingPages(onboardingPages())
    , m_router(routerInputs()) {
    // The updater's quit is only forwarded; main.cpp connects `quitRequested` to releasing the
    // single-instance lock and quitting.
    connect(&m_updater, &UpdaterController::quitRequested, this, &Shell::quitRequested);
    // The tray's "open" takes the same path as a second launch, but with an empty start-up id.
    connect(&m_trayModel, &TrayMenuModel::openMainWindowRequested, this, [this] { bringToFront(); });
    // The router re-reads its inputs only on these four signals. A page switch that depends on
    // anything else has to come through one of them.
    for (auto signal : {&AppState::onboardingCompleteChanged, &AppState::requiresPermissionSetupChanged,
                        &AppState::stepChanged, &AppState::changed})
        connect(&m_state, signal, &m_router, &RootRouter::reevaluate);
    // The window is made last because it needs the router and the page factory, which need every
    // member above.
    makeMainWindow();
}

Shell::~Shell() = default;

void Shell::makeMainWindow() {
    // The window asks `page()` for each route the router picks. Its third argument lets it refresh
    // the permissions on demand.
    m_window = std::make_unique<MainWindow>(
        m_router, [this](RootRouter::Page route) { return page(route); },
        [this] { m_state.refreshPermissions(); });
    placeMainWindow(*m_window);
    // Ctrl+Q quits from every window of the application.
    m_window->addAction(m_tray.quitAction());
    // The overlay's window carries the same quit action, so the shortcut also works while the
    // overlay has the focus.
    m_composition.addWindowAction(m_tray.quitAction());
    // Qt hands this to the native window only when it makes it, which `winId` below does.
    m_window->setAttribute(Qt::WA_ShowWithoutActivating, m_state.onboardingComplete());
    // The coordinator brings this window forward when it activates the application.
    m_window->winId();
    // `windowHandle` is non-null only once `winId` has created the native window, so this call has
    // to come after it.
    m_composition.setMainWindow(m_window->windowHandle());
}

void Shell::showAtLaunch() {
    m_window->show();
    // Later showings are asked for by the user and may take the focus.
    m_window->setAttribute(Qt::WA_ShowWithoutActivating, false);
    // During onboarding the window is also raised and activated, so it comes forward over the
    // application in front.
    if (!m_state.onboardingComplete()) {
        m_window->raise();
        m_window->activateWindow();
    }
}

void Shell::bringToFront(const QByteArray &startupID) {
    // `show` alone does not restore a minimised window; `showNormal` does.
    if (m_window->isMinimized())
        m_window->showNormal();
    else
        m_window->show();
    // The start-up id is passed on as given and is empty for the tray's request.
    m_composition.workspace().activateMainWindow(startupID);
}

// The session token is looked up in the keychain at every look, the hold-to-talk key is named on the
// current keyboard layout, and every change of the coordinator, its dictation or its hold-to-talk key
// redraws the menu.
TrayMenuModel::Coordinator Shell::trayCoordinator() {
    // Local references are captured instead of `this`, so each function reaches AppState and the
    // composition directly.
    AppState &state = m_state;
    AppComposition &composition = m_composition;
    return {
        [&state] { return state.isRecording(); },
        [&state] { return state.onboardingComplete(); },
        [&composition] {
            // Only whether the token exists matters here; its value is not read.
            return composition.keychain().lookup(KeychainStore::sessionTokenAccount).isFound();
        },
        [&state, &composition] {
            // The keycaps are rebuilt from the current hotkey config and keyboard layout on every
            // call, so a layout change shows at the next redraw.
            return HotkeyTexts::hotkeyKeycaps(state.polishedHotkeys().config(), composition.keyboardLayout());
        },
        [&state] { return state.languageSummary(); },
        [&state] { return state.quilloraEnabled(); },
        [&state](bool on) { state.setQuilloraEnabled(on); },
        [&state] { return state.dictation().lastOutput(); },
        [&composition](const FormattedText &text) {
            // Both renditions go to the clipboard: plain text, and HTML when there is any.
            composition.textInserter().copyToClipboard(text.plainText, text.html);
        },
        [&state](TrayMenuModel &model) {
            for (const auto signal :
                 {&AppState::isRecordingChanged, &AppState::onboardingCompleteChanged,
                  &AppState::quilloraEnabledChanged, &AppState::selectedLanguagesChanged, &AppState::changed})
                connect(&state, signal, &model, &TrayMenuModel::refresh);
            connect(&state.dictation(), &DictationController::publishedChanged, &model,
                    &TrayMenuModel::refresh);
            connect(&state.polishedHotkeys(), &HotkeyManager::configChanged, &model, &TrayMenuModel::refresh);
            connect(&state, &AppState::polled, &model, &TrayMenuModel::refreshShownState);
        },
    };
}

OnboardingPages::Environment Shell::onboardingPages() {
    AppState &state = m_state;
    AppComposition &composition = m_composition;
    // `languageChoices` and `practice` make a new model on every call, and this function keeps no
    // pointer to either.
    return {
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
    };
}

RootRouter::Inputs Shell::routerInputs() {
    AppState &state = m_state;
    AppComposition &composition = m_composition;
    // The entries are positional and must follow the field order of `RootRouter::Inputs`. The last
    // one passes the keychain lookup's full status rather than a found or not-found flag.
    return {
        [&composition] { return composition.installLocation().isInStableLocation(); },
        [&state] { return state.onboardingComplete(); },
        [&state] { return state.permissions().micGranted(); },
        [&state] { return state.permissions().accessibilityGranted(); },
        [&state] { return state.requiresPermissionSetup(); },
        [&composition] { return composition.keychain().lookup(KeychainStore::sessionTokenAccount).status; },
    };
}

QWidget *Shell::page(RootRouter::Page page) {
    // Every page value has a case. The trailing null covers a value outside the enum.
    switch (page) {
    case RootRouter::Page::none:
        return nullptr;
    case RootRouter::Page::installGate:
        return installGate();
    case RootRouter::Page::dashboard:
        return dashboard();
    case RootRouter::Page::onboarding:
        return onboarding();
    case RootRouter::Page::returningPermissions:
        return returningPermissions();
    }
    return nullptr;
}

QWidget *Shell::installGate() {
    AppComposition &composition = m_composition;
    // The model is built first because the gate takes it by reference. "Reveal" points the file
    // manager at the bundle path, and "Quit" emits `quitRequested`.
    auto *model = new InstallLocationGateModel(
        composition.installLocation(),
        [&composition] { composition.workspace().revealFile(composition.bundleLocation().bundlePath()); },
        [this] { emit quitRequested(); });
    auto *gate = new InstallLocationGate(*model);
    // Parenting the model to the gate means it is deleted together with the gate when the page is
    // replaced.
    model->setParent(gate);
    return gate;
}

QWidget *Shell::dashboard() {
    AppState &state = m_state;
    AppComposition &composition = m_composition;
    auto *model = new DashboardModel({
        state.launchAtLogin(),
        state.permissions(),
        state.auth(),
        composition.config(),
        composition.keychain(),
        [&state] { return state.isRecording(); },
        [&state] { state.sessionService().signOut(); },
        [&state] { state.restartOnboarding(); },
        [this] { m_trayModel.openLoginItemSettings(); },
        m_versionText,
        QLocale(),
    });
    // The dashboard model reloads on recording, statistics, step and general changes. Any other
    // source of its data would need its own connection here.
    for (auto signal : {&AppState::isRecordingChanged, &AppState::statsVersionChanged, &AppState::stepChanged,
                        &AppState::changed})
        connect(&state, signal, model, &DashboardModel::reload);
    DictationController &dictation = state.dictation();
    // The copy card reads the dictation's latest output at the moment it is asked, and it is told
    // about a new output through `publishedChanged`.
    auto *copyModel = new CopyLatestModel({
        [&dictation] { return dictation.lastOutput(); },
        [&composition](const QString &plainText, const QString &html) {
            return composition.textInserter().copyToClipboard(plainText, html);
        },
    });
    connect(&dictation, &DictationController::publishedChanged, copyModel, &CopyLatestModel::outputChanged);
    return new DashboardView(model, copyModel, dictationSettings(), dashboardLanguages());
}

// The dashboard's dictation block, following the coordinator's mode and its mode-switch switch.
QWidget *Shell::dictationSettings() {
    auto *settings = new AppStateHotkeySettings(m_state);
    // The model reads the hotkey mode through the adapter, and key capture goes through the local
    // key monitor.
    auto *model = new DictationSettingsModel(*settings, m_composition.localKeyMonitor(),
                                             m_composition.keyboardLayout(), m_composition.motion());
    // Each change to the coordinator's hotkey settings makes the model re-read them.
    connect(settings, &AppStateHotkeySettings::changed, model, &DictationSettingsModel::refresh);
    auto *view = new DictationSettings(model);
    // The coordinator's view goes after the model that reads it.
    settings->setParent(model);
    return view;
}

// The dashboard's language card: the same choice as onboarding's, the cards one above the other.
QWidget *Shell::dashboardLanguages() {
    auto *model = new LanguageChoicesModel(m_state, m_composition.config());
    // The model is built before the view that takes it by reference, then parented to that view.
    auto *choices = new LanguageChoices(*model, true);
    model->setParent(choices);
    return choices;
}

// The onboarding container: its model follows the step, the permissions and the dictation's busy flag; its
// buttons ask the coordinator to move.
QWidget *Shell::onboarding() {
    AppState &state = m_state;
    auto *model = new OnboardingModel;
    // `follow` copies the step, both permissions and the busy flag into the model. It is called at
    // once so the model starts with current values rather than defaults.
    const auto follow = [&state, model] {
        model->setStep(state.step());
        model->setPermissions(state.permissions().micGranted(), state.permissions().accessibilityGranted());
        model->setBusy(state.dictation().isBusy());
    };
    follow();
    // The model is the context of these connections, so they end when it is deleted with its view.
    for (auto signal : {&AppState::stepChanged, &AppState::isRecordingChanged, &AppState::changed})
        connect(&state, signal, model, follow);
    connect(&state.dictation(), &DictationController::publishedChanged, model, follow);
    // The model's buttons only ask. The coordinator decides the step, and the new step comes back
    // through `stepChanged` and `follow`.
    connect(model, &OnboardingModel::backRequested, &state, &AppState::goBackStep);
    connect(model, &OnboardingModel::advanceRequested, &state, &AppState::advanceStep);
    connect(model, &OnboardingModel::finishRequested, &state, &AppState::finishConfiguration);
    // The view asks this factory for each step's page, passing the onboarding model along.
    auto *view = new OnboardingView(*model, [this](OnboardingModel::Step step, OnboardingModel &onboarding) {
        return m_onboardingPages.create(step, onboarding);
    });
    model->setParent(view);
    return view;
}

// The permissions page of a returning user who lost a permission, with its own way to the dashboard.
QWidget *Shell::returningPermissions() {
    // The model is parented to the step so that it goes with the step, and the step is wrapped in
    // the returning user's page.
    auto *model = new PermissionsStepModel(m_state, m_composition.clock(), true);
    auto *step = new PermissionsStep(*model);
    model->setParent(step);
    return new ReturningPermissionsPage(step);
}

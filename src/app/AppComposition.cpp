// SPDX-License-Identifier: MIT
#include "AppComposition.h"

#include "AppState.h"
#include "AtspiAccessibility.h"
#include "CachedKeychain.h"
#include "DesktopPrivacySettings.h"
#include "DeviceIdentity.h"
#include "DeviceSessionInvalidator.h"
#include "DiagnosticsLog.h"
#include "DictationController.h"
#include "DictationServiceBridge.h"
#include "HotkeyManager.h"
#include "InstallLocation.h"
#include "KeychainStore.h"
#include "LinuxBundleInfo.h"
#include "LinuxBundleLocation.h"
#include "LinuxMicrophoneAuthorization.h"
#include "LoopbackWebAuthentication.h"
#include "OverlayCardView.h"
#include "OverlayController.h"
#include "OverlayModel.h"
#include "OverlayPanelWindow.h"
#include "PasteEventTrace.h"
#include "PortalMotionPreference.h"
#include "QClipboardPasteboard.h"
#include "QProcessLauncher.h"
#include "QSettingsDefaults.h"
#include "QtApplicationActivity.h"
#include "QtAudioEngine.h"
#include "QtLocalKeyMonitor.h"
#include "QtOwnWindows.h"
#include "QtWebSocketConnection.h"
#include "RefinementService.h"
#include "ScreenContextCapture.h"
#include "SecretServiceKeychain.h"
#include "SecretServiceWatch.h"
#include "SharedConfig.h"
#include "SpeechCredentialProvider.h"
#include "SpeechEndpoints.h"
#include "SpeechSessionTranscriber.h"
#include "SpeechTranscriber.h"
#include "SystemClock.h"
#include "TextInserter.h"
#include "TranscriptEditor.h"
#include "WordUsageService.h"
#include "X11AccessibilityTrust.h"
#include "X11Connection.h"
#include "X11EventTap.h"
#include "X11FloatingWindows.h"
#include "X11InputState.h"
#include "X11KeyPoster.h"
#include "X11ProcessKeyTrace.h"
#include "X11Workspace.h"
#include "XdgAutostartLoginItem.h"
#include "XkbKeyboardLayout.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>

// Members are built in declaration order and destroyed in reverse: the backends first, then the
// diagnostics log (which reads several of them, and goes last of the services), then the network
// manager, the clients that send through it, the overlay, and the coordinator on top.
struct AppComposition::Parts {
    // The clock is handed the owning AppComposition; every other part is built by its default
    // member initialiser.
    explicit Parts(AppComposition &owner)
        : clock(&owner) {}

    SystemClock clock;
    std::unique_ptr<QSettingsDefaults> suite = QSettingsDefaults::suite(SharedConfig::suiteName);
    std::unique_ptr<QSettingsDefaults> standard = QSettingsDefaults::standard();
    // Refers to *suite and clock, so it must be declared after both.
    SharedConfig config{*suite, clock};
    SecretServiceKeychain secretService;
    // The poll asks whether a session token exists every 1.5 s: answered from memory while the
    // Secret Service's change signals can tell when to ask it again.
    CachedKeychain cachedSecretService{secretService};
    // Each change signal from the Secret Service empties the cache, so the next query asks the
    // service again.
    SecretServiceWatch secretServiceWatch{[this] { cachedSecretService.forget(); }};
    // The cache is used only while change signals are being watched; without them a cached answer
    // could never be invalidated, so every query goes straight to the Secret Service. The cast
    // gives both branches the common Keychain type.
    KeychainStore keychain{secretServiceWatch.isWatching() ? static_cast<Keychain &>(cachedSecretService)
                                                           : secretService};
    DeviceSessionInvalidator invalidator{keychain};
    DeviceIdentity device{*suite};

    X11Connection x11;
    X11EventTap eventTap{x11, *suite};
    XkbKeyboardLayout keyboardLayout{x11, *suite};
    QtLocalKeyMonitor localMonitor{*suite};
    X11AccessibilityTrust trust{x11};
    QProcessLauncher launcher;
    DesktopPrivacySettings privacySettings{launcher, DesktopPrivacySettings::currentDesktops()};
    X11Workspace workspace{x11, privacySettings};
    QtOwnWindows ownWindows;
    AtspiAccessibility accessibility;
    X11InputState inputState{x11};
    X11FloatingWindows floating{x11};
    PortalMotionPreference motion;
    QClipboardPasteboard pasteboard;
    // A second pasteboard on the X11 primary selection, separate from the regular clipboard.
    QClipboardPasteboard primarySelection{QClipboard::Selection};
    X11KeyPoster keyPoster{x11, accessibility, clock};
    X11ProcessKeyTrace keyTrace{x11, keyPoster};
    LinuxMicrophoneAuthorization microphone;
    QtAudioEngine audioEngine;
    LoopbackWebAuthentication web{launcher};
    LinuxBundleLocation bundleLocation;
    BundleInfo bundle = LinuxBundleInfo::current();
    XdgAutostartLoginItem loginItem{bundleLocation.bundlePath(), XdgAutostartLoginItem::userAutostartFolder(),
                                    XdgAutostartLoginItem::systemAutostartFolders()};
    // Its callback ends the Qt event loop with status 0.
    InstallLocation installLocation{bundleLocation, launcher, [] { QCoreApplication::exit(0); }};
    QtApplicationActivity activity;

    DiagnosticsLog diagnostics{{*standard, clock, bundle, workspace, ownWindows, accessibility, trust,
                                inputState, DiagnosticsLog::defaultFolder()}};
    QNetworkAccessManager network;

    PasteEventTrace pasteTrace{clock, diagnostics, keyTrace};
    TextInserter inserter{
        {clock, pasteboard, primarySelection, workspace, keyPoster, diagnostics, pasteTrace}};
    ScreenContextCapture screenCapture{{accessibility, trust, clock}};
    SpeechEndpoints endpoints{*suite};
    SpeechCredentialProvider credentials{{clock, keychain, invalidator, config, *suite, network}};
    SpeechTranscriber transcriber{{clock, microphone, audioEngine, config, endpoints,
                                   [this] { return QtWebSocketConnection::create(clock); }}};
    RefinementService refinement{{clock, keychain, invalidator, config, network}};
    WordUsageService usage{{clock, keychain, invalidator, config, *suite, network, bundle}};

    OverlayModel overlayModel;
    // A non-owning pointer to the panel, which the overlay controller owns once the factory has
    // returned it. It stays null until the first panel is built.
    OverlayPanelWindow *overlayPanel = nullptr;
    // Kept so that a panel built later receives every action added so far.
    QList<QAction *> windowActions;
    // Built in the constructor body rather than here, because its factory captures the
    // AppComposition.
    std::unique_ptr<OverlayController> overlay;

    SpeechSessionTranscriber sessionTranscriber{transcriber, credentials};
    DictationServiceBridge dictationServices{credentials, transcriber, usage};

    std::unique_ptr<AppState> appState;
};

AppComposition::AppComposition(QObject *parent)
    : QObject(parent)
    , m_parts(std::make_unique<Parts>(*this)) {
    Parts &p = *m_parts;
    // The controller calls this factory whenever it needs a panel. The factory records the panel,
    // attaches the accumulated window actions and wires the editor's hold-key query to
    // controlIsHoldKey, which reads appState.
    p.overlay = std::make_unique<OverlayController>(
        p.overlayModel, p.clock, p.diagnostics, [this](OverlayModel &model) {
            Parts &parts = *m_parts;
            auto panel =
                std::make_unique<OverlayPanelWindow>(model, parts.clock, parts.motion, parts.floating);
            panel->card().editor().setControlIsHoldKey([this] { return controlIsHoldKey(); });
            parts.overlayPanel = panel.get();
            panel->addActions(parts.windowActions);
            return panel;
        });
    // Receives references into Parts. Login-item permission is passed as a callable, so it is
    // re-evaluated on each call rather than fixed at construction.
    p.appState = std::make_unique<AppState>(AppState::Environment{
        .clock = p.clock,
        .suite = *p.suite,
        .standardDefaults = *p.standard,
        .config = p.config,
        .keychain = p.keychain,
        .web = p.web,
        .microphone = p.microphone,
        .trust = p.trust,
        .workspace = p.workspace,
        .launcher = p.launcher,
        .bundle = p.bundle,
        .loginItems = p.loginItem,
        .loginItemRegistrationAllowed =
            [this] { return m_parts->installLocation.isLoginItemRegistrationAllowed(); },
        .eventTap = p.eventTap,
        .localMonitor = p.localMonitor,
        .diagnostics = p.diagnostics,
        .invalidator = p.invalidator,
        .device = p.device,
        .network = p.network,
        .activity = p.activity,
        .ownWindows = p.ownWindows,
        .overlay = *p.overlay,
        .transcriber = p.sessionTranscriber,
        .rewriter = p.refinement,
        .screen = p.screenCapture,
        .inserter = p.inserter,
        .usage = p.usage,
        .dictationServices = p.dictationServices,
    });
    // Called only once appState is fully built.
    AppState::registerShared(*p.appState);
}

AppComposition::~AppComposition() {
    Parts &p = *m_parts;
    // The coordinator stops both hotkeys and clears their callbacks as it goes; the dictation is
    // ended first, so that no queued start or paste runs into half-destroyed services. It delivers
    // nothing: the paste and the clipboard's restore would never run. The user's clipboard goes back
    // last, before Qt hands the clipboard to a clipboard manager.
    p.appState->dictation().discardSession();
    p.inserter.restorePendingClipboardNow();
    // The coordinator holds a reference to the overlay, so it must go first.
    p.appState.reset();
    p.overlay.reset();
    // The panel died with the controller. Clearing the pointer stops addWindowAction and
    // overlayPanel() from reaching a destroyed window.
    p.overlayPanel = nullptr;
    // Lets pending log work finish while the services it reads still exist.
    p.diagnostics.waitUntilIdle();
    // Destroyed here, in reverse declaration order, while the AppComposition the clock was given
    // still exists.
    m_parts.reset();
}

AppState &AppComposition::appState() {
    return *m_parts->appState;
}

Clock &AppComposition::clock() {
    return m_parts->clock;
}

DefaultsStore &AppComposition::sharedDefaults() {
    return *m_parts->suite;
}

DefaultsStore &AppComposition::standardDefaults() {
    return *m_parts->standard;
}

SharedConfig &AppComposition::config() {
    return m_parts->config;
}

KeychainStore &AppComposition::keychain() {
    return m_parts->keychain;
}

Workspace &AppComposition::workspace() {
    return m_parts->workspace;
}

ApplicationActivations &AppComposition::activations() {
    // The same workspace object also serves as the source of application activations.
    return m_parts->workspace;
}

void AppComposition::setMainWindow(QWindow *window) {
    m_parts->workspace.setMainWindow(window);
}

ProcessLauncher &AppComposition::launcher() {
    return m_parts->launcher;
}

const BundleInfo &AppComposition::bundle() const {
    return m_parts->bundle;
}

InstallLocation &AppComposition::installLocation() {
    return m_parts->installLocation;
}

QNetworkAccessManager &AppComposition::network() {
    return m_parts->network;
}

DiagnosticsLog &AppComposition::diagnostics() {
    return m_parts->diagnostics;
}

TextInserter &AppComposition::textInserter() {
    return m_parts->inserter;
}

KeyboardLayout &AppComposition::keyboardLayout() {
    return m_parts->keyboardLayout;
}

LocalKeyMonitor &AppComposition::localKeyMonitor() {
    return m_parts->localMonitor;
}

MotionPreference &AppComposition::motion() {
    return m_parts->motion;
}

PrivacySettingsOpener &AppComposition::systemSettings() {
    return m_parts->privacySettings;
}

const LinuxBundleLocation &AppComposition::bundleLocation() const {
    return m_parts->bundleLocation;
}

QString AppComposition::loginItemPath() const {
    return m_parts->loginItem.entryPath();
}

OverlayController &AppComposition::overlay() {
    return *m_parts->overlay;
}

OverlayPanelWindow *AppComposition::overlayPanel() const {
    return m_parts->overlayPanel;
}

void AppComposition::addWindowAction(QAction *action) {
    m_parts->windowActions.append(action);
    // Also attached at once when a panel already exists; otherwise the panel factory attaches it
    // later.
    if (m_parts->overlayPanel)
        m_parts->overlayPanel->addAction(action);
}

bool AppComposition::controlIsHoldKey() {
    const HotkeyManager &hold = m_parts->appState->polishedHotkeys();
    // False whenever the polished-dictation hotkey is not currently held.
    if (!hold.isHotkeyDown())
        return false;
    const HotkeyConfig &config = hold.config();
    if (config.kind == HotkeyConfig::Kind::combo)
        return (config.modifierFlagsRaw & ModifierFlag::control) != 0;
    const QString fnKeysym =
        m_parts->suite->stringValue(X11EventTap::fnKeysymKey).value_or(QStringLiteral("Control_R"));
    return fnKeysym.startsWith(QStringLiteral("Control_"));
}

// SPDX-License-Identifier: MIT
#include "main/AppComposition.h"

#include "account/DeviceIdentity.h"
#include "account/DeviceSessionInvalidator.h"
#include "account/KeychainStore.h"
#include "app/AppState.h"
#include "app/DictationServiceBridge.h"
#include "app/InstallLocation.h"
#include "diagnostics/DiagnosticsLog.h"
#include "dictation/DictationController.h"
#include "dictation/HotkeyManager.h"
#include "dictation/SpeechSessionTranscriber.h"
#include "overlay/OverlayController.h"
#include "overlay/OverlayModel.h"
#include "overlay/views/OverlayCardView.h"
#include "overlay/views/OverlayPanelWindow.h"
#include "overlay/views/TranscriptEditor.h"
#include "paste/PasteEventTrace.h"
#include "paste/TextInserter.h"
#include "platform/CachedKeychain.h"
#include "platform/SystemClock.h"
#include "platform/linux/AtspiAccessibility.h"
#include "platform/linux/DesktopPrivacySettings.h"
#include "platform/linux/LinuxBundleInfo.h"
#include "platform/linux/LinuxBundleLocation.h"
#include "platform/linux/LinuxMicrophoneAuthorization.h"
#include "platform/linux/LoopbackWebAuthentication.h"
#include "platform/linux/PortalMotionPreference.h"
#include "platform/linux/QClipboardPasteboard.h"
#include "platform/linux/QProcessLauncher.h"
#include "platform/linux/QSettingsDefaults.h"
#include "platform/linux/QtApplicationActivity.h"
#include "platform/linux/QtAudioEngine.h"
#include "platform/linux/QtLocalKeyMonitor.h"
#include "platform/linux/QtOwnWindows.h"
#include "platform/linux/SecretServiceKeychain.h"
#include "platform/linux/SecretServiceWatch.h"
#include "platform/linux/X11AccessibilityTrust.h"
#include "platform/linux/X11Connection.h"
#include "platform/linux/X11EventTap.h"
#include "platform/linux/X11FloatingWindows.h"
#include "platform/linux/X11InputState.h"
#include "platform/linux/X11KeyPoster.h"
#include "platform/linux/X11ProcessKeyTrace.h"
#include "platform/linux/X11Workspace.h"
#include "platform/linux/XdgAutostartLoginItem.h"
#include "platform/linux/XkbKeyboardLayout.h"
#include "rewriting/RefinementService.h"
#include "screen/ScreenContextCapture.h"
#include "settings/SharedConfig.h"
#include "speech/QtWebSocketConnection.h"
#include "speech/SpeechCredentialProvider.h"
#include "speech/SpeechEndpoints.h"
#include "speech/SpeechTranscriber.h"
#include "usage/WordUsageService.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>

// Members are built in declaration order and destroyed in reverse: the backends first, then the
// diagnostics log (which reads several of them, and goes last of the services), then the network
// manager, the clients that send through it, the overlay, and the coordinator on top.
struct AppComposition::Parts {
    // Only the clock receives the owning composition; every other part is built from members
    // declared above it, which is why declaration order matters.
    explicit Parts(AppComposition &owner)
        : clock(&owner) {}

    SystemClock clock;
    // The shared suite feeds config, device identity, the key tap, layout, local monitor,
    // endpoints and the credential and usage clients; the standard store goes to diagnostics and
    // the coordinator.
    std::unique_ptr<QSettingsDefaults> suite = QSettingsDefaults::suite(SharedConfig::suiteName);
    std::unique_ptr<QSettingsDefaults> standard = QSettingsDefaults::standard();
    // Reads suite and clock, so both must be declared before it.
    SharedConfig config{*suite, clock};
    SecretServiceKeychain secretService;
    // The poll asks whether a session token exists every 1.5 s: answered from memory while the
    // Secret Service's change signals can tell when to ask it again.
    CachedKeychain cachedSecretService{secretService};
    // Each change signal from the Secret Service drops the cached answers, so the next poll reads
    // the store again.
    SecretServiceWatch secretServiceWatch{[this] { cachedSecretService.forget(); }};
    // The cache is used only while the watch is active; without change signals a cached answer
    // could stay stale, so the keychain then talks to the Secret Service directly. The static_cast
    // gives both branches of the conditional the common Keychain type.
    KeychainStore keychain{secretServiceWatch.isWatching() ? static_cast<Keychain &>(cachedSecretService)
                                                           : secretService};
    DeviceSessionInvalidator invalidator{keychain};
    DeviceIdentity device{*suite};

    // One connection shared by the event tap, layout, trust, workspace, input state, floating
    // windows, key poster and key trace, so it precedes all of them and is destroyed after them.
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
    QClipboardPasteboard primarySelection{QClipboard::Selection};
    // Depends on the tap, the local monitor and AT-SPI accessibility; the key trace below wraps
    // this poster, so it must come after it.
    X11KeyPoster keyPoster{x11, eventTap, localMonitor, accessibility, clock};
    X11ProcessKeyTrace keyTrace{x11, keyPoster};
    LinuxMicrophoneAuthorization microphone;
    QtAudioEngine audioEngine;
    LoopbackWebAuthentication web{launcher};
    LinuxBundleLocation bundleLocation;
    BundleInfo bundle = LinuxBundleInfo::current();
    // Built from the bundle path, so bundleLocation must be declared before it.
    XdgAutostartLoginItem loginItem{bundleLocation.bundlePath(), XdgAutostartLoginItem::userAutostartFolder(),
                                    XdgAutostartLoginItem::systemAutostartFolders()};
    // Its callback ends the event loop with status 0; when it is called is decided inside
    // InstallLocation.
    InstallLocation installLocation{bundleLocation, launcher, [] { QCoreApplication::exit(0); }};
    QtApplicationActivity activity;

    // Declared after every backend it reads, so they are still alive when the destructor waits for
    // the log to go idle.
    DiagnosticsLog diagnostics{{*standard, clock, bundle, workspace, ownWindows, accessibility, trust,
                                inputState, DiagnosticsLog::defaultFolder()}};
    QNetworkAccessManager network;

    PasteEventTrace pasteTrace{clock, diagnostics, keyTrace};
    // Writes through both the clipboard and the primary selection, and reports to diagnostics and
    // the paste trace.
    TextInserter inserter{
        {clock, pasteboard, primarySelection, workspace, keyPoster, diagnostics, pasteTrace}};
    ScreenContextCapture screenCapture{{accessibility, trust, clock}};
    SpeechEndpoints endpoints{*suite};
    SpeechCredentialProvider credentials{{clock, keychain, invalidator, config, *suite, network}};
    // The connection factory captures this, which stays valid because Parts lives behind m_parts
    // at a fixed address until m_parts.reset().
    SpeechTranscriber transcriber{{clock, microphone, audioEngine, config, endpoints,
                                   [this] { return QtWebSocketConnection::create(clock); }}};
    RefinementService refinement{{clock, keychain, invalidator, config, network}};
    WordUsageService usage{{clock, keychain, invalidator, config, *suite, network, bundle}};

    OverlayModel overlayModel;
    // Non-owning: set each time the overlay's factory builds a panel, and cleared in the
    // destructor once the overlay that holds the panel is gone.
    OverlayPanelWindow *overlayPanel = nullptr;
    // Actions collected before a panel exists, added to every panel the factory builds.
    QList<QAction *> windowActions;
    // Heap-held so it can be built in the composition's constructor, where its factory can capture
    // the composition, and reset explicitly before the other parts.
    std::unique_ptr<OverlayController> overlay;

    // Installs credential lambdas into the transcriber on construction, so it must follow both
    // transcriber and credentials.
    SpeechSessionTranscriber sessionTranscriber{transcriber, credentials};
    DictationServiceBridge dictationServices{credentials, transcriber, usage};

    // Last member, so the coordinator is built after and destroyed before everything it
    // references.
    std::unique_ptr<AppState> appState;
};

AppComposition::AppComposition(QObject *parent)
    : QObject(parent)
    , m_parts(std::make_unique<Parts>(*this)) {
    Parts &p = *m_parts;
    // Each time the controller calls this factory, the new panel gets the hold-key check and every
    // window action added so far, and overlayPanel is pointed at it.
    p.overlay = std::make_unique<OverlayController>(
        p.overlayModel, p.clock, p.diagnostics, [this](OverlayModel &model) {
            Parts &parts = *m_parts;
            auto panel =
                std::make_unique<OverlayPanelWindow>(model, parts.clock, parts.motion, parts.floating);
            // Evaluated lazily, so the editor reads the hotkey state at the moment it asks, not
            // when the panel is built.
            panel->card().editor().setControlIsHoldKey([this] { return controlIsHoldKey(); });
            parts.overlayPanel = panel.get();
            panel->addActions(parts.windowActions);
            return panel;
        });
    // Every service reaches the coordinator by reference; the login-item check is a lambda, so
    // installLocation is asked afresh each time.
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
    // Reset before the overlay, since the coordinator holds a reference to the overlay controller.
    p.appState.reset();
    p.overlay.reset();
    // The panel went to the overlay controller as a unique_ptr, so after its reset this pointer
    // would dangle; clearing it makes overlayPanel() return null for the rest of teardown.
    p.overlayPanel = nullptr;
    // Lets pending log work finish while the backends it reads are alive; m_parts.reset() then
    // destroys the rest in reverse declaration order.
    p.diagnostics.waitUntilIdle();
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

// The same X11Workspace object serves both as Workspace and as ApplicationActivations.
ApplicationActivations &AppComposition::activations() {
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

// Stored for panels built later and added at once to the current panel, if any, so every panel
// gets every action whichever comes first.
void AppComposition::addWindowAction(QAction *action) {
    m_parts->windowActions.append(action);
    if (m_parts->overlayPanel)
        m_parts->overlayPanel->addAction(action);
}

// True only while the polished hotkey is held and that hotkey involves Control. For a combo the
// raw modifier bits must include the control flag; otherwise the layout's hold-key keysym name
// must start with Control_, as Control_L or Control_R do.
bool AppComposition::controlIsHoldKey() {
    const HotkeyManager &hold = m_parts->appState->polishedHotkeys();
    // A released hotkey answers false before the config is read.
    if (!hold.isHotkeyDown())
        return false;
    const HotkeyConfig &config = hold.config();
    if (config.kind == HotkeyConfig::Kind::combo)
        return (config.modifierFlagsRaw & ModifierFlag::control) != 0;
    return m_parts->keyboardLayout.holdKeysym().startsWith(QStringLiteral("Control_"));
}

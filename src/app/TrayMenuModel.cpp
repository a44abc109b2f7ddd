// SPDX-License-Identifier: MIT
#include "app/TrayMenuModel.h"

#include "app/LaunchAtLoginController.h"
#include "diagnostics/DiagnosticsLog.h"
#include "platform/DefaultsStore.h"
#include "platform/PrivacySettingsOpener.h"
#include "platform/StandardDefaultsKeys.h"
#include "platform/TrayHost.h"
#include "platform/Workspace.h"
#include "updates/UpdaterController.h"

#include <QDir>
#include <QUrl>

// Status lines and item titles are static members, so the view and the model use the same strings.
// Only `statusText` chooses among the status lines at run time.
const QString TrayMenuModel::listeningText = QStringLiteral("Listening… (release your hotkey)");
const QString TrayMenuModel::signInText = QStringLiteral("Sign in to start dictating");
const QString TrayMenuModel::finishSetupText = QStringLiteral("Finish setup to start dictating");
const QString TrayMenuModel::screenAwarenessText = QStringLiteral("Screen awareness");
const QString TrayMenuModel::launchAtLoginText = QStringLiteral("Launch at login");
const QString TrayMenuModel::needsAttentionText = QStringLiteral("Automatic launch needs attention…");
const QString TrayMenuModel::openWindowText = QStringLiteral("Open Quillora…");
const QString TrayMenuModel::checkForUpdatesText = QStringLiteral("Check for Updates…");
const QString TrayMenuModel::pasteDiagnosticsText = QStringLiteral("Paste Diagnostics");
const QString TrayMenuModel::pasteLoggingText = QStringLiteral("Enable paste logging");
const QString TrayMenuModel::keepClipboardText = QStringLiteral("Keep dictation on clipboard");
const QString TrayMenuModel::localMetadataText = QStringLiteral("Local metadata only; no text or audio");
const QString TrayMenuModel::markFailedText = QStringLiteral("Mark last paste as failed");
const QString TrayMenuModel::openLogsText = QStringLiteral("Open diagnostic logs…");
const QString TrayMenuModel::copyLatestText = QStringLiteral("Copy latest dictation");
const QString TrayMenuModel::quitText = QStringLiteral("Quit Quillora");
// This is handed to the privacy-settings opener. When the opener reports failure,
// `openLoginItemSettings` reveals the autostart entry at `loginItemPath` instead.
const QString TrayMenuModel::loginItemsPane =
    QStringLiteral("x-apple.systempreferences:com.apple.LoginItems-Settings.extension");

// Each source whose changes alter the menu ends in `refresh`: the defaults store, the login item's
// status and error, the updater's availability and, through `watch`, the coordinator. `refresh`
// only emits `changed`, so the view rereads every getter.
TrayMenuModel::TrayMenuModel(Environment environment, QObject *parent)
    : QObject(parent)
    , m_env(std::move(environment))
    // Only moves the checkmarks: an outside edit of the switch records no diagnostics start.
    , m_defaultsHandler(m_env.standardDefaults.addChangeHandler([this] { refresh(); })) {
    connect(&m_env.launchAtLogin, &LaunchAtLoginController::statusChanged, this, &TrayMenuModel::refresh);
    connect(&m_env.launchAtLogin, &LaunchAtLoginController::errorMessageChanged, this,
            &TrayMenuModel::refresh);
    connect(&m_env.updater, &UpdaterController::canCheckForUpdatesChanged, this, &TrayMenuModel::refresh);
    // `watch` is optional. When it is empty, the owner has to call `refresh` and
    // `refreshShownState` itself.
    if (m_env.coordinator.watch)
        m_env.coordinator.watch(*this);
    // When a host is already there, the model is settled at once and `trayHostSettled` is never
    // emitted, so the owner must check `isTrayHostSettled` before waiting for the signal.
    m_trayHostSettled = m_env.trayHost.isAvailable();
    if (!m_trayHostSettled)
        waitForTrayHost(0);
}

// The pending poll and the defaults handler both capture `this`, so both are detached here before
// the model goes away.
TrayMenuModel::~TrayMenuModel() {
    m_trayHostPoll.cancel();
    m_env.standardDefaults.removeChangeHandler(m_defaultsHandler);
}

// Recording wins over every setup state, and unfinished onboarding wins over a missing session
// token. For example, while recording without a token the menu shows the listening line.
QString TrayMenuModel::statusText() const {
    const Coordinator &state = m_env.coordinator;
    if (state.isRecording())
        return listeningText;
    if (!state.onboardingComplete())
        return finishSetupText;
    if (!state.hasSessionToken())
        return signInText;
    // This yields, for example, "Hold " followed by the keycaps text and then " to dictate".
    return QStringLiteral("Hold ") + state.hotkeyKeycaps() + QStringLiteral(" to dictate");
}

QString TrayMenuModel::languageText() const {
    return QStringLiteral("Language: ") + m_env.coordinator.languageSummary();
}

QString TrayMenuModel::versionLine() const {
    return QStringLiteral("Quillora ") + m_env.versionText;
}

bool TrayMenuModel::isRecording() const {
    return m_env.coordinator.isRecording();
}

bool TrayMenuModel::screenAwarenessChecked() const {
    return m_env.coordinator.quilloraEnabled();
}

bool TrayMenuModel::launchAtLoginChecked() const {
    return m_env.launchAtLogin.status() == LaunchAtLoginController::Status::enabled;
}

bool TrayMenuModel::launchAtLoginEnabled() const {
    // An item enabled earlier stays switchable so that it can be turned off.
    return m_env.launchAtLogin.registrationAllowed() || launchAtLoginChecked();
}

// Shown when approval is pending or any error message is present, whether or not the item is
// checked.
bool TrayMenuModel::needsAttentionVisible() const {
    return m_env.launchAtLogin.status() == LaunchAtLoginController::Status::requiresApproval ||
           m_env.launchAtLogin.errorMessage().has_value();
}

bool TrayMenuModel::checkForUpdatesEnabled() const {
    return m_env.updater.canCheckForUpdates();
}

bool TrayMenuModel::pasteLoggingChecked() const {
    return m_env.standardDefaults.boolValue(StandardDefaultsKeys::pasteDiagnosticsEnabled);
}

bool TrayMenuModel::keepClipboardChecked() const {
    return m_env.standardDefaults.boolValue(StandardDefaultsKeys::pasteDiagnosticsKeepClipboard);
}

// The paste-logging sub-options are disabled while logging is off, but their stored values are
// kept.
bool TrayMenuModel::keepClipboardEnabled() const {
    return pasteLoggingChecked();
}

bool TrayMenuModel::markFailedEnabled() const {
    return pasteLoggingChecked();
}

bool TrayMenuModel::copyLatestEnabled() const {
    // `copyLatestDictation` checks `lastOutput` again, because the output can change between this
    // check and the click.
    return m_env.coordinator.lastOutput().has_value();
}

void TrayMenuModel::refresh() {
    emit changed();
}

// The login item's status is reread first, so that the `changed` emitted by `refresh` reads the
// new status.
void TrayMenuModel::refreshShownState() {
    m_env.launchAtLogin.refreshLoginItemStatus();
    refresh();
}

// `waited` is the number of seconds already spent. Each tick adds 0.25 and schedules the next tick
// until a host appears or the total reaches 30, which is at most 120 ticks. At waited 29.75 the
// total is 30, which is not below the timeout, so the wait settles with `found` false.
void TrayMenuModel::waitForTrayHost(double waited) {
    // Assigning the new call replaces the previous one, so the destructor only has to cancel the
    // latest tick.
    m_trayHostPoll = m_env.clock.postAfter(trayHostPollInterval, [this, waited] {
        const double total = waited + trayHostPollInterval;
        const bool found = m_env.trayHost.isAvailable();
        if (!found && total < trayHostTimeout)
            return waitForTrayHost(total);
        m_trayHostSettled = true;
        emit trayHostSettled(found);
    });
}

// `refresh` lets the checkmark follow whatever the coordinator actually stored.
void TrayMenuModel::setScreenAwareness(bool on) {
    m_env.coordinator.setQuilloraEnabled(on);
    refresh();
}

void TrayMenuModel::setLaunchAtLogin(bool on) {
    m_env.launchAtLogin.setLaunchAtLogin(on);
    // The view flipped its check before asking; a failed change has to flip it back.
    refresh();
}

// Fallback for desktops that have no login-items page: the autostart file is shown in the file
// manager instead.
void TrayMenuModel::openLoginItemSettings() {
    if (!m_env.systemSettings.openPrivacyPane(QUrl(loginItemsPane)))
        m_env.workspace.revealFile(m_env.loginItemPath);
}

void TrayMenuModel::openMainWindow() {
    emit openMainWindowRequested();
}

void TrayMenuModel::checkForUpdates() {
    m_env.updater.checkForUpdates();
}

// `wasOn` is read before the write, so the start record is logged only on an off-to-on change.
// Switching on while already on adds nothing.
void TrayMenuModel::setPasteLogging(bool on) {
    const bool wasOn = pasteLoggingChecked();
    m_env.standardDefaults.setBool(StandardDefaultsKeys::pasteDiagnosticsEnabled, on);
    // The log must see the switch before the start record is handed to it.
    m_env.diagnostics.reloadSwitches();
    // `logDiagnosticsStarted` goes through `logPasteDiagnostic`, which drops the record unless the
    // reloaded switch is on.
    if (on && !wasOn)
        m_env.diagnostics.logDiagnosticsStarted();
    refresh();
}

// The value is stored even while logging is off. `DiagnosticsLog::pasteDiagnosticsKeepClipboard`
// reports it as true only while logging is enabled.
void TrayMenuModel::setKeepClipboard(bool on) {
    m_env.standardDefaults.setBool(StandardDefaultsKeys::pasteDiagnosticsKeepClipboard, on);
    refresh();
}

// This goes through `logPasteDiagnostic`, which drops the event while logging is off; the item is
// also disabled in that state.
void TrayMenuModel::markLastPasteFailed() {
    m_env.diagnostics.logPasteDiagnostic(QStringLiteral("user_reported_paste_failure"),
                                         m_env.diagnostics.lastPasteSessionID());
}

void TrayMenuModel::openDiagnosticLogs() {
    // Opened even when it could not be created: the desktop then shows nothing.
    QDir().mkpath(m_env.diagnostics.folder());
    // The return value of `mkpath` is ignored, so the folder is opened in either case.
    m_env.workspace.openURL(QUrl::fromLocalFile(m_env.diagnostics.folder()));
}

void TrayMenuModel::copyLatestDictation() {
    if (const std::optional<FormattedText> output = m_env.coordinator.lastOutput())
        m_env.coordinator.copyToClipboard(*output);
}

void TrayMenuModel::quit() {
    emit quitRequested();
}

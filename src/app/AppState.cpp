// SPDX-License-Identifier: MIT
#include "app/AppState.h"

#include "account/AuthManager.h"
#include "account/KeychainStore.h"
#include "account/SessionService.h"
#include "app/DictationServices.h"
#include "app/LaunchAtLoginController.h"
#include "app/SpeechLanguageCatalog.h"
#include "dictation/DictationController.h"
#include "dictation/HotkeyManager.h"
#include "dictation/MacPermissions.h"
#include "overlay/OverlayController.h"
#include "platform/ApplicationActivity.h"
#include "platform/DefaultsStore.h"
#include "platform/SuiteKeys.h"
#include "platform/Workspace.h"
#include "settings/SharedConfig.h"

#include <QCoro/QCoroTask>
#include <QtGlobal>
#include <algorithm>
#include <utility>

namespace {

// The instance stored by registerShared. shared() is fatal while this is null, and the destructor
// clears it only when it still points at the coordinator being destroyed.
AppState *s_shared = nullptr;

// Duplicate codes collapse into one entry. An empty list gives an empty set, which languageSummary
// shows as auto-detect.
QSet<QString> toSet(const QStringList &codes) {
    return QSet<QString>(codes.cbegin(), codes.cend());
}

// Two configs count as different when the kind, key code or raw modifier flags differ.
// refreshHotkeys keeps the mode-switch tap off while it would fire on the same key as the
// dictation hotkey.
bool differs(const HotkeyConfig &a, const HotkeyConfig &b) {
    return a.kind != b.kind || a.keyCode != b.keyCode || a.modifierFlagsRaw != b.modifierFlagsRaw;
}

} // namespace

AppState::AppState(Environment environment, QObject *parent)
    : QObject(parent)
    , m_env(std::move(environment)) {
    // With no stored value, the mode-switch shortcut starts enabled.
    m_modeSwitchShortcutEnabled = m_env.suite.boolObject(SuiteKeys::modeSwitchShortcutEnabled).value_or(true);

    m_auth = std::make_unique<AuthManager>(
        AuthManager::Environment{m_env.suite, m_env.config, m_env.web, m_env.clock});
    m_permissions =
        std::make_unique<MacPermissions>(m_env.microphone, m_env.trust, m_env.workspace, m_env.bundle);
    // The grants are refreshed before anything below reads them, including the relay baseline and
    // the first hotkey decision.
    m_permissions->refreshPermissions();
    m_launchAtLogin = std::make_unique<LaunchAtLoginController>(m_env.standardDefaults, m_env.loginItems,
                                                                m_env.loginItemRegistrationAllowed);
    const HotkeyManager::Environment hotkeys{m_env.suite,        m_env.clock, m_env.eventTap,
                                             m_env.localMonitor, m_env.trust, m_env.diagnostics};
    m_polishedHotkeys =
        std::make_unique<HotkeyManager>(hotkeys, SuiteKeys::polishedHotkey, HotkeyConfig::fnKey(), false);
    m_modeSwitchHotkeys = std::make_unique<HotkeyManager>(hotkeys, SuiteKeys::modeSwitchHotkey,
                                                          HotkeyConfig::modeSwitchDefault(), true);
    // The session monitor's first cycle is posted, so the session-change handler below is in place first.
    m_sessionService = std::make_unique<SessionService>(
        SessionService::Environment{m_env.clock, m_env.keychain, m_env.invalidator, m_env.config,
                                    m_env.device, m_env.network},
        true);
    // The catalog entry with id "multi" is left out, so m_languages holds only the concrete
    // languages the views offer.
    for (const SpeechLanguage &language : speechLanguageCatalog(m_env.locale)) {
        if (language.id != u"multi")
            m_languages.append(language);
    }
    // The controller is handed the permissions object by reference. m_dictation is the last
    // unique_ptr member, so it is destroyed before m_permissions and the other services it was
    // built over.
    m_dictation = std::make_unique<DictationController>(DictationController::Environment{
        m_env.clock, *m_permissions, m_env.keychain, m_env.config, m_env.workspace, m_env.ownWindows,
        m_env.diagnostics, m_env.overlay, m_env.transcriber, m_env.rewriter, m_env.screen, m_env.inserter,
        m_env.usage});

    // Both flags are seeded from the same stored onboarding key. completeOnboarding later sets
    // both to true, while restartOnboarding clears only the onboarding flag.
    m_onboardingComplete = m_env.suite.boolValue(SuiteKeys::onboardingComplete);
    m_setupComplete = m_env.suite.boolValue(SuiteKeys::onboardingComplete);
    m_selectedLanguages = toSet(m_env.config.selectedLanguageCodes());
    m_quilloraEnabled = m_env.config.quilloraEnabled();

    // Callbacks and relays are wired before the first refreshes below, so any change those
    // refreshes cause already reaches the coordinator.
    installCallbacks();
    installRelays();
    installSessionCallbacks();
    installActivation();

    refreshPermissions();
    refreshHotkeys();
    startPollTimer();
    // The login item is told whether onboarding was already complete at launch.
    m_launchAtLogin->configureLoginItemOnFirstLaunch(m_onboardingComplete);
    // If the keychain answers now, the first step is decided and announced here. Otherwise the
    // poll tick and app activation retry it.
    settleFirstStep();
}

AppState::~AppState() {
    if (s_shared == this)
        s_shared = nullptr;
    // The owned objects go first; none of them may call back into a coordinator that is half gone.
    m_pollTimer.cancel();
    // The environment's services are not owned here, so their callbacks into this coordinator are
    // cleared.
    m_env.activity.setOnDidBecomeActive({});
    m_env.dictationServices.setOnUsageUpdate({});
    // Qt connections from the owned objects are dropped, so signals they emit while being
    // destroyed reach no relay.
    for (QObject *owned :
         std::initializer_list<QObject *>{m_auth.get(), m_permissions.get(), m_launchAtLogin.get(),
                                          m_sessionService.get(), m_dictation.get()})
        disconnect(owned, nullptr, this, nullptr);
    // Each tap is stopped and its callbacks cleared before the managers are destroyed, so a key
    // event cannot start a session in the half-destroyed dictation controller.
    for (HotkeyManager *hotkeys : {m_polishedHotkeys.get(), m_modeSwitchHotkeys.get()}) {
        hotkeys->setOnPress({});
        hotkeys->setOnRelease({});
        hotkeys->stopEventTap();
    }
    m_sessionService->setOnSessionChange({});
    m_auth->setOnGoogleAuthCode({});
    // A running dictation session is cancelled while the controller's environment still exists.
    m_dictation->cancelSession();
}

AppState &AppState::shared() {
    if (!s_shared)
        qFatal("AppState::shared() before the entry point registered the coordinator");
    return *s_shared;
}

void AppState::registerShared(AppState &state) {
    if (s_shared)
        qFatal("AppState registered twice");
    s_shared = &state;
}

void AppState::installCallbacks() {
    // The callbacks capture a QPointer instead of this, so one that fires after the coordinator is
    // gone does nothing.
    const QPointer<AppState> self(this);
    // Authentication is allowed only while the coordinator exists and the sign-in consent flag is
    // set.
    m_sessionService->setAuthAllowed([self] { return self && self->m_signInConsent; });
    // The press starts a composer session when quilloraEnabled is on and a raw session otherwise.
    // The matching release ends it.
    m_polishedHotkeys->setOnPress([self] {
        if (self)
            self->m_dictation->beginSession(self->m_quilloraEnabled ? SharedConfig::DictationMode::composer
                                                                    : SharedConfig::DictationMode::raw);
    });
    m_polishedHotkeys->setOnRelease([self] {
        if (self)
            self->m_dictation->endSession();
    });
    m_modeSwitchHotkeys->setOnPress([self] {
        if (self)
            self->toggleQuilloraEnabled();
    });
    // statsVersion is a counter bumped on each completed session and each usage update, for
    // example from 4 to 5. Views react to the change, not to the value.
    m_dictation->onSessionComplete = [self](qint64) {
        if (self)
            self->setStatsVersion(self->m_statsVersion + 1);
    };
    m_env.dictationServices.setOnUsageUpdate([self] {
        if (self)
            self->setStatsVersion(self->m_statsVersion + 1);
    });
}

// Each relay defers its work through later. The coordinator then reads the owned object's state
// after the emitting call has returned, and the work is skipped if the coordinator is gone.
void AppState::installRelays() {
    // The recording mirror.
    connect(m_dictation.get(), &DictationController::publishedChanged, this,
            [this] { later([this] { setIsRecording(m_dictation->isRecording()); }); });
    // Permissions are re-assigned on every refresh, also unchanged: only a real change is relayed,
    // so pages bound to the coordinator are not rebuilt every poll.
    connect(m_permissions.get(), &MacPermissions::micGrantedChanged, this,
            [this] { later([this] { relayPermissions(); }); });
    connect(m_permissions.get(), &MacPermissions::accessibilityGrantedChanged, this,
            [this] { later([this] { relayPermissions(); }); });
    // The baseline for relayPermissions is taken after the construction refresh, so the first
    // relayed change is a real change from the launch state.
    m_relayedGrants = std::pair(m_permissions->micGranted(), m_permissions->accessibilityGranted());
    // Login item and session client changes are forwarded as the generic changed signal, with no
    // comparison.
    const auto relay = [this] { later([this] { emit changed(); }); };
    connect(m_launchAtLogin.get(), &LaunchAtLoginController::statusChanged, this, relay);
    connect(m_launchAtLogin.get(), &LaunchAtLoginController::errorMessageChanged, this, relay);
    connect(m_sessionService.get(), &SessionService::inFlightChanged, this, relay);
    connect(m_sessionService.get(), &SessionService::errorMessageChanged, this, relay);
}

void AppState::installSessionCallbacks() {
    const QPointer<AppState> self(this);
    m_auth->setOnGoogleAuthCode(
        [self](const QString &code, const QString &verifier, const QString &redirectUri) {
            if (self)
                self->later([self, code, verifier, redirectUri] {
                    exchangeGoogleCode(self, code, verifier, redirectUri);
                });
        });
    m_sessionService->setOnSessionChange([self](bool signedIn) {
        if (self)
            self->handleSessionChange(signedIn);
    });
    // Dictation may start only when the keychain reports a token. An unanswered keychain counts as
    // locked, not as signed out.
    m_dictation->sessionAllowed = [self] { return self && self->hasSessionToken(); };
    m_dictation->keychainLocked = [self] { return self && self->tokenPresence() == TokenPresence::unknown; };
    m_dictation->usageRecordingAllowed = [self] { return !self || self->m_setupComplete; };
}

void AppState::installActivation() {
    const QPointer<AppState> self(this);
    // On activation, the login item status is re-read first. The same refreshes as a poll tick
    // follow, settling the first step before permissions and hotkeys.
    m_env.activity.setOnDidBecomeActive([self] {
        if (!self)
            return;
        self->m_launchAtLogin->refreshLoginItemStatus();
        self->settleFirstStep();
        self->refreshPermissions();
        self->refreshHotkeys();
    });
}

void AppState::relayPermissions() {
    const std::pair grants(m_permissions->micGranted(), m_permissions->accessibilityGranted());
    // std::exchange stores the new pair and returns the old one, and changed is emitted only when
    // they differ. For example, (true, false) then (true, true) emits once; a repeated (true,
    // true) emits nothing.
    if (std::exchange(m_relayedGrants, grants) != grants)
        emit changed();
}

QCoro::Task<> AppState::exchangeGoogleCode(QPointer<AppState> self, QString code, QString verifier,
                                           QString redirectUri) {
    // Consent is checked again at run time, since it may have been withdrawn between the callback
    // and this posted run.
    if (!self || !self->m_signInConsent)
        co_return;
    // The session client outlives no coordinator: hold it only while this one exists.
    const std::optional<QString> email = co_await self->m_sessionService->signInWithGoogle(
        std::move(code), std::move(verifier), std::move(redirectUri));
    // The pointer is checked again after the await, because the coordinator can be destroyed while
    // sign-in is in flight. A nullopt email leaves the account name unchanged.
    if (self && email)
        self->m_auth->setAccountName(*email);
}

void AppState::startPollTimer() {
    // Cancelling first leaves at most one pending tick. Each tick re-arms the timer pollInterval
    // later before deferring poll through later.
    m_pollTimer.cancel();
    m_pollTimer = m_env.clock.postAfter(pollInterval, [this] {
        startPollTimer();
        later([this] { poll(); });
    });
}

void AppState::poll() {
    settleFirstStep();
    refreshPermissions();
    refreshHotkeys();
    emit polled();
}

void AppState::later(std::function<void()> work) {
    // The QPointer is checked when the work runs, not when it is posted.
    m_env.clock.post([self = QPointer<AppState>(this), work = std::move(work)] {
        if (self)
            work();
    });
}

AppState::TokenPresence AppState::tokenPresence() const {
    const Keychain::Lookup stored = m_env.keychain.lookup(KeychainStore::sessionTokenAccount);
    // An unavailable keychain returns unknown without touching m_lastTokenAnswer, so the last
    // definite answer survives. The member is mutable so this const lookup can record it.
    if (stored.isUnavailable())
        return TokenPresence::unknown;
    m_lastTokenAnswer = stored.isFound() ? TokenPresence::present : TokenPresence::absent;
    return m_lastTokenAnswer;
}

// For example: present, then unavailable, gives true. Absent, then unavailable, gives false.
// Unavailable with no earlier answer also gives false.
bool AppState::tokenLastKnownPresent() const {
    const TokenPresence token = tokenPresence();
    return token == TokenPresence::present ||
           (token == TokenPresence::unknown && m_lastTokenAnswer == TokenPresence::present);
}

bool AppState::bothPermissionsGranted() const {
    return m_permissions->micGranted() && m_permissions->accessibilityGranted();
}

void AppState::settleFirstStep() {
    // Once the step is settled, later calls do nothing. A sign-out also marks it settled.
    if (!m_firstStepPending)
        return;
    const TokenPresence token = tokenPresence();
    // With no answer the step stays pending, so a later poll or activation tries again.
    if (token == TokenPresence::unknown)
        return;
    m_firstStepPending = false;
    // No token leads to signIn. A token leads to done after onboarding, and otherwise to
    // permissions, even when both grants are already present.
    if (token == TokenPresence::absent)
        m_step = Step::signIn;
    else
        m_step = m_onboardingComplete ? Step::done : Step::permissions;
    // Announced also when it is the start value: the main window chooses its first page once the step is
    // known.
    emit stepChanged();
}

void AppState::stopBothHotkeys() {
    m_polishedHotkeys->stopEventTap();
    m_modeSwitchHotkeys->stopEventTap();
}

void AppState::refreshHotkeys() {
    // While the shortcut recorder runs, the taps stay as beginHotkeyRecording left them: stopped.
    if (m_isRecordingHotkey)
        return;
    const TokenPresence token = tokenPresence();
    // While the keychain cannot say, the hotkeys stay as they are.
    if (token == TokenPresence::unknown)
        return;
    if (token == TokenPresence::absent) {
        stopBothHotkeys();
        return;
    }
    // The overlay, credentials and microphone are prepared whenever a token is present, even when
    // a grant is still missing.
    m_env.overlay.prepareOverlay();
    m_env.dictationServices.prewarmCredentials();
    m_env.dictationServices.prewarmMicrophone();
    if (!bothPermissionsGranted()) {
        stopBothHotkeys();
        return;
    }
    // A tap is started only when it is not already enabled, so repeated polls do not restart it.
    if (!m_polishedHotkeys->isEnabled())
        m_polishedHotkeys->startEventTap();
    // The mode-switch tap runs only when its setting is on and its key differs from the dictation
    // hotkey's. In every other case it is stopped.
    if (m_modeSwitchShortcutEnabled && differs(m_modeSwitchHotkeys->config(), m_polishedHotkeys->config())) {
        if (!m_modeSwitchHotkeys->isEnabled())
            m_modeSwitchHotkeys->startEventTap();
        return;
    }
    m_modeSwitchHotkeys->stopEventTap();
}

void AppState::refreshPermissions() {
    m_permissions->refreshPermissions();
    // A missing grant raises the setup flag only after onboarding with a token present. This
    // method never clears the flag; continueToDashboard, sign-out and restartOnboarding do.
    if (!m_onboardingComplete || !hasSessionToken())
        return;
    if (bothPermissionsGranted())
        return;
    setRequiresPermissionSetup(true);
}

void AppState::handleSessionChange(bool signedIn) {
    settleFirstStep();
    if (signedIn) {
        refreshPermissions();
        routeAfterSession();
        return;
    }
    // After a sign-out the step is marked settled, so a later settleFirstStep cannot replace
    // signIn with another page.
    m_firstStepPending = false;
    setRequiresPermissionSetup(false);
    stopBothHotkeys();
    m_auth->clearLocalAccount();
    m_dictation->cancelSession();
    m_env.dictationServices.invalidateCredentials();
    setStep(Step::signIn);
}

void AppState::routeAfterSession() {
    refreshPermissions();
    if (!hasSessionToken())
        return;
    // Only the sign-in page is left here; any other step stays. For example, incomplete onboarding
    // with both grants goes to language, skipping permissions.
    if (m_step == Step::signIn) {
        if (m_onboardingComplete)
            setStep(Step::done);
        else
            setStep(bothPermissionsGranted() ? Step::language : Step::permissions);
    }
    refreshHotkeys();
}

bool AppState::canShowDashboard() const {
    // The last known token answer is used, so a keychain that briefly does not answer does not
    // hide the dashboard.
    return m_onboardingComplete && tokenLastKnownPresent() && bothPermissionsGranted() &&
           !m_requiresPermissionSetup;
}

QString AppState::languageSummary() const {
    // For example, {"de"} gives the display name of the entry with id "de", or the raw code if the
    // list has no such entry. Three codes give "3 languages · auto-detect".
    if (m_selectedLanguages.isEmpty())
        return QStringLiteral("Any language · auto-detect");
    if (m_selectedLanguages.size() == 1) {
        const QString &code = *m_selectedLanguages.cbegin();
        const auto match =
            std::find_if(m_languages.cbegin(), m_languages.cend(),
                         [&code](const SpeechLanguage &language) { return language.id == code; });
        return match != m_languages.cend() ? match->displayName : code;
    }
    return QString::number(m_selectedLanguages.size()) + QStringLiteral(" languages · auto-detect");
}

void AppState::setSelectedLanguages(const QSet<QString> &codes) {
    // Only the in-memory set changes, and the signal fires only on a real change.
    if (m_selectedLanguages == codes)
        return;
    m_selectedLanguages = codes;
    emit selectedLanguagesChanged();
}

void AppState::setQuilloraEnabled(bool enabled) {
    if (m_quilloraEnabled != enabled) {
        m_quilloraEnabled = enabled;
        emit quilloraEnabledChanged();
    }
    // The mode is written to the settings even when unchanged, but the signal fires only on a
    // change.
    m_env.config.setQuilloraEnabled(enabled);
}

void AppState::toggleQuilloraEnabled() {
    setQuilloraEnabled(!m_quilloraEnabled);
    // The overlay is given the mode after the toggle.
    m_dictation->showModeChangeIfIdle(m_quilloraEnabled);
}

void AppState::setModeSwitchShortcutEnabled(bool enabled) {
    if (m_modeSwitchShortcutEnabled != enabled) {
        m_modeSwitchShortcutEnabled = enabled;
        emit modeSwitchShortcutEnabledChanged();
    }
    // The switch is persisted even when unchanged.
    m_env.suite.setBool(SuiteKeys::modeSwitchShortcutEnabled, m_modeSwitchShortcutEnabled);
    // The explicit stop is needed because refreshHotkeys returns early while recording a hotkey or
    // while the keychain does not answer.
    if (!m_modeSwitchShortcutEnabled)
        m_modeSwitchHotkeys->stopEventTap();
    refreshHotkeys();
}

void AppState::advanceStep() {
    // The permissions page advances only once a fresh refresh shows both grants. signIn and done
    // never advance here.
    if (m_step == Step::permissions) {
        refreshPermissions();
        if (!bothPermissionsGranted())
            return;
    }
    switch (m_step) {
    case Step::permissions:
        setStep(Step::language);
        break;
    case Step::language:
        setStep(Step::configure);
        break;
    case Step::configure:
        setStep(Step::done);
        break;
    case Step::signIn:
    case Step::done:
        break;
    }
}

void AppState::goBackStep() {
    if (m_step == Step::signIn)
        return;
    // Leaving the configure page cancels its practice session.
    if (m_step == Step::configure)
        m_dictation->cancelPracticeSession();
    refreshPermissions();
    switch (m_step) {
    case Step::done:
        setStep(Step::configure);
        break;
    case Step::configure:
        setStep(Step::language);
        break;
    case Step::language:
        // With both grants there is no earlier page: the sign-in page is left only by a session change.
        if (!bothPermissionsGranted())
            setStep(Step::permissions);
        break;
    case Step::permissions:
    case Step::signIn:
        break;
    }
}

void AppState::finishConfiguration() {
    // Refused while dictation is busy. The practice session and its output and context callbacks
    // are cleared before completing.
    if (m_dictation->isBusy())
        return;
    m_dictation->cancelPracticeSession();
    m_dictation->practiceOutput = nullptr;
    m_dictation->practiceContext = nullptr;
    completeOnboarding();
}

void AppState::completeOnboarding() {
    refreshPermissions();
    // Without both grants, the user is sent back to the permissions page and nothing is stored.
    if (!bothPermissionsGranted()) {
        setStep(Step::permissions);
        return;
    }
    // The stored flag is written before the in-memory flags and their signals.
    m_env.suite.setBool(SuiteKeys::onboardingComplete, true);
    setOnboardingComplete(true);
    setSetupComplete(true);
    setStep(Step::done);
    m_launchAtLogin->configureLoginItemOnFirstLaunch(true);
    activateApplication();
}

void AppState::restartOnboarding() {
    m_env.suite.setBool(SuiteKeys::onboardingComplete, false);
    setOnboardingComplete(false);
    setRequiresPermissionSetup(false);
    // A signed-in user whose keychain misses one answer is still signed in: the sign-in page would stay.
    if (tokenLastKnownPresent())
        setStep(bothPermissionsGranted() ? Step::language : Step::permissions);
    else
        setStep(Step::signIn);
    activateApplication();
}

void AppState::continueToDashboard() {
    refreshPermissions();
    // The setup flag is cleared only with a token present and both grants.
    if (!hasSessionToken() || !bothPermissionsGranted())
        return;
    setRequiresPermissionSetup(false);
    refreshHotkeys();
}

void AppState::beginHotkeyRecording() {
    // The flag stays set until the recorder calls setIsRecordingHotkey(false). refreshHotkeys does
    // nothing until then.
    m_isRecordingHotkey = true;
    m_dictation->cancelSession();
    stopBothHotkeys();
}

void AppState::activateApplication() {
    m_env.workspace.activateMainWindow({});
}

void AppState::setOnboardingComplete(bool complete) {
    // Each setter below uses std::exchange to store the new value and return the old one, emitting
    // its signal only when the two differ.
    if (std::exchange(m_onboardingComplete, complete) != complete)
        emit onboardingCompleteChanged();
}

void AppState::setRequiresPermissionSetup(bool required) {
    if (std::exchange(m_requiresPermissionSetup, required) != required)
        emit requiresPermissionSetupChanged();
}

void AppState::setSetupComplete(bool complete) {
    if (std::exchange(m_setupComplete, complete) != complete)
        emit setupCompleteChanged();
}

void AppState::setStep(Step step) {
    if (std::exchange(m_step, step) != step)
        emit stepChanged();
}

void AppState::setIsRecording(bool recording) {
    if (std::exchange(m_isRecording, recording) != recording)
        emit isRecordingChanged();
}

void AppState::setStatsVersion(int version) {
    if (std::exchange(m_statsVersion, version) != version)
        emit statsVersionChanged();
}

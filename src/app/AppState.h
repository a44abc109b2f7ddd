// SPDX-License-Identifier: MIT
#pragma once

#include "app/SpeechLanguage.h"
#include "dictation/HotkeyConfig.h"
#include "platform/Clock.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QLocale>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class AccessibilityTrust;
class ApplicationActivity;
class AuthManager;
class DefaultsStore;
class DeviceIdentity;
class DeviceSessionInvalidator;
class DiagnosticsLog;
class DictationController;
class DictationServices;
class HotkeyManager;
class KeyEventTap;
class KeychainStore;
class LaunchAtLoginController;
class LocalKeyMonitor;
class LoginItemService;
class MacPermissions;
class MicrophoneAuthorization;
class OverlayController;
class OwnWindows;
class QNetworkAccessManager;
class SessionInserter;
class SessionRewriter;
class SessionScreenReader;
class SessionService;
class SessionTranscriber;
class SessionUsageRecorder;
class SharedConfig;
class WebAuthentication;
class Workspace;
struct BundleInfo;

// The application's one coordinator: owns the long-lived services (sign-in, session client,
// permissions, login item, both global hotkeys, dictation, the language list), wires their callbacks
// to each other, keeps the hotkeys armed or disarmed as permissions and the session change, and holds
// the flags the windows show, including the onboarding step and the operations that move it.
// Main thread only. It builds no platform backend itself: everything it builds its services over is
// handed in, by the composition root in the application and by the tests over fakes.
class AppState final : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool onboardingComplete READ onboardingComplete NOTIFY onboardingCompleteChanged)
    Q_PROPERTY(
        bool requiresPermissionSetup READ requiresPermissionSetup NOTIFY requiresPermissionSetupChanged)
    Q_PROPERTY(bool setupComplete READ setupComplete NOTIFY setupCompleteChanged)
    Q_PROPERTY(Step step READ step NOTIFY stepChanged)
    Q_PROPERTY(bool isRecording READ isRecording NOTIFY isRecordingChanged)
    Q_PROPERTY(QSet<QString> selectedLanguages READ selectedLanguages WRITE setSelectedLanguages NOTIFY
                   selectedLanguagesChanged)
    Q_PROPERTY(
        bool quilloraEnabled READ quilloraEnabled WRITE setQuilloraEnabled NOTIFY quilloraEnabledChanged)
    Q_PROPERTY(bool modeSwitchShortcutEnabled READ modeSwitchShortcutEnabled WRITE
                   setModeSwitchShortcutEnabled NOTIFY modeSwitchShortcutEnabledChanged)
    Q_PROPERTY(int statsVersion READ statsVersion NOTIFY statsVersionChanged)

public:
    // The onboarding pages, in the order in which views compare them.
    enum class Step { signIn, permissions, language, configure, done };
    Q_ENUM(Step)

    struct Environment {
        Clock &clock;
        // The shared suite ("group.app.quillora.shared") and the standard defaults.
        DefaultsStore &suite;
        DefaultsStore &standardDefaults;
        const SharedConfig &config;
        KeychainStore &keychain;
        WebAuthentication &web;
        MicrophoneAuthorization &microphone;
        AccessibilityTrust &trust;
        Workspace &workspace;
        const BundleInfo &bundle;
        LoginItemService &loginItems;
        // The login item's default registration rule (a stable install location).
        std::function<bool()> loginItemRegistrationAllowed;
        KeyEventTap &eventTap;
        LocalKeyMonitor &localMonitor;
        DiagnosticsLog &diagnostics;
        DeviceSessionInvalidator &invalidator;
        const DeviceIdentity &device;
        QNetworkAccessManager &network;
        ApplicationActivity &activity;
        OwnWindows &ownWindows;
        OverlayController &overlay;
        SessionTranscriber &transcriber;
        SessionRewriter &rewriter;
        SessionScreenReader &screen;
        SessionInserter &inserter;
        SessionUsageRecorder &usage;
        DictationServices &dictationServices;
        // The language the offered languages are named and sorted in.
        QLocale locale = QLocale::system();
    };

    static constexpr double pollInterval = 1.5;

    explicit AppState(Environment environment, QObject *parent = nullptr);
    ~AppState() override;
    Q_DISABLE_COPY_MOVE(AppState)

    // The one instance of the application, as the entry point registered it; registering twice is fatal.
    static AppState &shared();
    static void registerShared(AppState &state);

    bool onboardingComplete() const { return m_onboardingComplete; }
    bool requiresPermissionSetup() const { return m_requiresPermissionSetup; }
    bool setupComplete() const { return m_setupComplete; }
    Step step() const { return m_step; }
    bool isRecording() const { return m_isRecording; }
    const QSet<QString> &selectedLanguages() const { return m_selectedLanguages; }
    // Written by the language views, which persist the codes themselves.
    void setSelectedLanguages(const QSet<QString> &codes);
    bool quilloraEnabled() const { return m_quilloraEnabled; }
    // Stores the mode and persists it in the settings.
    void setQuilloraEnabled(bool enabled);
    bool modeSwitchShortcutEnabled() const { return m_modeSwitchShortcutEnabled; }
    // Stores and persists the switch, stops the shortcut when it is off, then re-decides the hotkeys.
    void setModeSwitchShortcutEnabled(bool enabled);
    bool isRecordingHotkey() const { return m_isRecordingHotkey; }
    // The shortcut recorder clears it when it ends a recording (and then calls `refreshHotkeys`).
    void setIsRecordingHotkey(bool recording) { m_isRecordingHotkey = recording; }
    int statsVersion() const { return m_statsVersion; }
    // The sign-in page keeps this equal to its terms checkbox while shown, false otherwise.
    void setSignInConsent(bool consent) { m_signInConsent = consent; }

    AuthManager &auth() { return *m_auth; }
    MacPermissions &permissions() { return *m_permissions; }
    LaunchAtLoginController &launchAtLogin() { return *m_launchAtLogin; }
    HotkeyManager &polishedHotkeys() { return *m_polishedHotkeys; }
    HotkeyManager &modeSwitchHotkeys() { return *m_modeSwitchHotkeys; }
    SessionService &sessionService() { return *m_sessionService; }
    const QList<SpeechLanguage> &languages() const { return m_languages; }
    DictationController &dictation() { return *m_dictation; }

    void refreshHotkeys();
    void refreshPermissions();
    // The dashboard needs a completed onboarding, a session token, both grants and no pending setup.
    bool canShowDashboard() const;
    // The one-line summary of the chosen languages for the menu.
    QString languageSummary() const;

    void advanceStep();
    void goBackStep();
    void finishConfiguration();
    void completeOnboarding();
    void restartOnboarding();
    void continueToDashboard();
    void beginHotkeyRecording();

signals:
    void onboardingCompleteChanged();
    void requiresPermissionSetupChanged();
    void setupCompleteChanged();
    void stepChanged();
    void isRecordingChanged();
    void selectedLanguagesChanged();
    void quilloraEnabledChanged();
    void modeSwitchShortcutEnabledChanged();
    void statsVersionChanged();
    // A change of state nested in the owned permissions, login item or session client.
    void changed();
    // After each poll tick's refreshes: views showing state that changes unannounced (the login item, the
    // session token) read it again on the same wake-up.
    void polled();

private:
    enum class TokenPresence { present, absent, unknown };

    void installCallbacks();
    void installRelays();
    void installSessionCallbacks();
    void installActivation();
    void startPollTimer();
    void poll();
    void toggleQuilloraEnabled();
    void handleSessionChange(bool signedIn);
    void routeAfterSession();
    // Decides and announces the first step once the keychain has answered whether a session token exists.
    void settleFirstStep();
    // Read afresh at every test: the session token may vanish from outside at any time.
    TokenPresence tokenPresence() const;
    bool hasSessionToken() const { return tokenPresence() == TokenPresence::present; }
    // A keychain that does not answer right now counts as its last answer.
    bool tokenLastKnownPresent() const;
    bool bothPermissionsGranted() const;
    void stopBothHotkeys();
    void activateApplication();
    void relayPermissions();
    // Runs `work` after the current event, unless this coordinator is gone by then.
    void later(std::function<void()> work);
    static QCoro::Task<> exchangeGoogleCode(QPointer<AppState> self, QString code, QString verifier,
                                            QString redirectUri);

    void setOnboardingComplete(bool complete);
    void setRequiresPermissionSetup(bool required);
    void setSetupComplete(bool complete);
    void setStep(Step step);
    void setIsRecording(bool recording);
    void setStatsVersion(int version);

    Environment m_env;

    bool m_onboardingComplete = false;
    bool m_requiresPermissionSetup = false;
    bool m_setupComplete = false;
    Step m_step = Step::signIn;
    bool m_isRecording = false;
    QSet<QString> m_selectedLanguages;
    bool m_quilloraEnabled = true;
    bool m_modeSwitchShortcutEnabled = true;
    bool m_isRecordingHotkey = false;
    int m_statsVersion = 0;
    bool m_signInConsent = false;
    std::unique_ptr<AuthManager> m_auth;
    std::unique_ptr<MacPermissions> m_permissions;
    std::unique_ptr<LaunchAtLoginController> m_launchAtLogin;
    std::unique_ptr<HotkeyManager> m_polishedHotkeys;
    std::unique_ptr<HotkeyManager> m_modeSwitchHotkeys;
    std::unique_ptr<SessionService> m_sessionService;
    QList<SpeechLanguage> m_languages;
    std::unique_ptr<DictationController> m_dictation;

    // Whether the first step still waits for the keychain to say whether a token exists.
    bool m_firstStepPending = true;
    // The grants last relayed, so that a refresh that changes nothing redraws nothing.
    std::optional<std::pair<bool, bool>> m_relayedGrants;
    // The keychain's last answer about the token, for the dashboard while it does not answer.
    mutable TokenPresence m_lastTokenAnswer = TokenPresence::unknown;
    DelayedCall m_pollTimer;
};

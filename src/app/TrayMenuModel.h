// SPDX-License-Identifier: MIT
#pragma once

#include "markdown/FormattedText.h"
#include "platform/Clock.h"

#include <QObject>
#include <QString>
#include <functional>
#include <optional>

class DefaultsStore;
class DiagnosticsLog;
class LaunchAtLoginController;
class PrivacySettingsOpener;
class TrayHost;
class UpdaterController;
class Workspace;

// What the tray menu shows and does: its texts, which items are enabled, checked and shown, and the
// actions behind them. The view builds its menu once and reads everything here again on `changed`.
// Main thread only.
class TrayMenuModel final : public QObject {
    Q_OBJECT

public:
    // What the menu reads of the coordinator and does through it.
    struct Coordinator {
        std::function<bool()> isRecording;
        std::function<bool()> onboardingComplete;
        std::function<bool()> hasSessionToken;
        // The long description of the hold-to-talk shortcut ("🌐 Globe / fn key").
        std::function<QString()> hotkeyKeycaps;
        std::function<QString()> languageSummary;
        std::function<bool()> quilloraEnabled;
        std::function<void(bool)> setQuilloraEnabled;
        std::function<std::optional<FormattedText>()> lastOutput;
        // Puts text (and HTML when there is some) on the clipboard without pasting.
        std::function<void(const FormattedText &)> copyToClipboard;
        // Connects the coordinator's change signals to `refresh` of the model and its poll tick to
        // `refreshShownState` (hosts that never say the menu opens); none when the owner calls them.
        std::function<void(TrayMenuModel &)> watch;
    };

    struct Environment {
        Clock &clock;
        Coordinator coordinator;
        LaunchAtLoginController &launchAtLogin;
        UpdaterController &updater;
        DefaultsStore &standardDefaults;
        DiagnosticsLog &diagnostics;
        Workspace &workspace;
        // Opens the desktop's page of programs started at login, where it has one.
        PrivacySettingsOpener &systemSettings;
        TrayHost &trayHost;
        // The autostart entry, revealed when the desktop has no such page.
        QString loginItemPath;
        QString versionText;
    };

    static const QString listeningText;
    static const QString signInText;
    static const QString finishSetupText;
    static const QString screenAwarenessText;
    static const QString launchAtLoginText;
    static const QString needsAttentionText;
    static const QString openWindowText;
    static const QString checkForUpdatesText;
    static const QString pasteDiagnosticsText;
    static const QString pasteLoggingText;
    static const QString keepClipboardText;
    static const QString localMetadataText;
    static const QString markFailedText;
    static const QString openLogsText;
    static const QString copyLatestText;
    static const QString quitText;
    static const QString loginItemsPane;
    // At login the panel may start after us; the icon waits this long for it.
    static constexpr double trayHostTimeout = 30;
    static constexpr double trayHostPollInterval = 0.25;

    explicit TrayMenuModel(Environment environment, QObject *parent = nullptr);
    ~TrayMenuModel() override;
    Q_DISABLE_COPY_MOVE(TrayMenuModel)

    QString statusText() const;
    QString languageText() const;
    QString versionLine() const;
    bool isRecording() const;
    bool screenAwarenessChecked() const;
    bool launchAtLoginChecked() const;
    bool launchAtLoginEnabled() const;
    bool needsAttentionVisible() const;
    bool checkForUpdatesEnabled() const;
    bool pasteLoggingChecked() const;
    bool keepClipboardChecked() const;
    bool keepClipboardEnabled() const;
    bool markFailedEnabled() const;
    bool copyLatestEnabled() const;
    // Whether the wait for a tray host is over; the icon is made only then, since the toolkit picks the
    // tray protocol once, when the first icon is made.
    bool isTrayHostSettled() const { return m_trayHostSettled; }

public slots:
    // Tells the view to read everything again; the coordinator's change signals land here.
    void refresh();
    // Before the menu shows, when the icon is activated and on the coordinator's poll: reads the login item's
    // status and then everything else again, since the session token can come or go from outside unannounced.
    void refreshShownState();

    void setScreenAwareness(bool on);
    void setLaunchAtLogin(bool on);
    void openLoginItemSettings();
    void openMainWindow();
    void checkForUpdates();
    void setPasteLogging(bool on);
    void setKeepClipboard(bool on);
    void markLastPasteFailed();
    void openDiagnosticLogs();
    void copyLatestDictation();
    void quit();

signals:
    void changed();
    // "Open Quillora…": the owner of the main window shows it and brings it forward.
    void openMainWindowRequested();
    // "Quit Quillora": the application ends.
    void quitRequested();
    // The wait for a tray host is over; `found` is false when none came in time.
    void trayHostSettled(bool found);

private:
    void waitForTrayHost(double waited);

    Environment m_env;
    int m_defaultsHandler;
    DelayedCall m_trayHostPoll;
    bool m_trayHostSettled = false;
};

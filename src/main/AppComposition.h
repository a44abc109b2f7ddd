// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>
#include <memory>

class AppState;
class ApplicationActivations;
class Clock;
class DefaultsStore;
class DiagnosticsLog;
class InstallLocation;
class KeyboardLayout;
class KeychainStore;
class LinuxBundleLocation;
class LocalKeyMonitor;
class MotionPreference;
class OverlayController;
class OverlayPanelWindow;
class PrivacySettingsOpener;
class QAction;
class ProcessLauncher;
class QNetworkAccessManager;
class QWindow;
class SharedConfig;
class TextInserter;
class Workspace;
struct BundleInfo;

// The application's one composition root: the platform backends of the X11 desktop, the shared
// services of the dictation path and the coordinator built over them, registered as `AppState::shared()`.
// The entry point builds one (after the QApplication); the end-to-end tests build the same, one at a
// time. Tearing it down ends a dictation in flight without delivering it, puts back the user's clipboard
// where a paste had replaced it, stops the hotkeys and ends the session monitor before the network
// clients, their network manager and finally the diagnostics log go.
class AppComposition final : public QObject {
    Q_OBJECT

public:
    explicit AppComposition(QObject *parent = nullptr);
    ~AppComposition() override;
    Q_DISABLE_COPY_MOVE(AppComposition)

    AppState &appState();

    Clock &clock();
    DefaultsStore &sharedDefaults();
    DefaultsStore &standardDefaults();
    SharedConfig &config();
    KeychainStore &keychain();
    Workspace &workspace();
    // The other applications' activations, as the workspace sees them.
    ApplicationActivations &activations();
    // The window that "activate the main window" brings forward; set once it exists.
    void setMainWindow(QWindow *window);
    ProcessLauncher &launcher();
    const BundleInfo &bundle() const;
    InstallLocation &installLocation();
    QNetworkAccessManager &network();
    DiagnosticsLog &diagnostics();
    TextInserter &textInserter();
    KeyboardLayout &keyboardLayout();
    LocalKeyMonitor &localKeyMonitor();
    MotionPreference &motion();
    PrivacySettingsOpener &systemSettings();
    const LinuxBundleLocation &bundleLocation() const;
    // The autostart entry of launch at login.
    QString loginItemPath() const;
    OverlayController &overlay();
    // The overlay's window once the overlay has been prepared; null before.
    OverlayPanelWindow *overlayPanel() const;
    // An application shortcut's action that the overlay's window carries too (it may have the focus
    // while the main window is closed).
    void addWindowAction(QAction *action);

private:
    struct Parts;

    // Whether the Control of a key typed into the overlay comes from the held hold-to-talk key.
    bool controlIsHoldKey();

    std::unique_ptr<Parts> m_parts;
};

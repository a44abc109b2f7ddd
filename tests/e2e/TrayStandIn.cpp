// SPDX-License-Identifier: MIT
// The tray menu over the real settings, autostart entry, diagnostics log, clipboard and updater, with a
// coordinator that is onboarded as "macOnboardingComplete" says, never signed in and never recording.
// Its latest dictation is "Hello from the tray" with a bold HTML rendition. Prints "open" when the main
// window is asked for.
#include "FakeAccessibility.h"
#include "FakeAccessibilityTrust.h"
#include "FakeInputState.h"
#include "FakeOwnWindows.h"
#include "app/LaunchAtLoginController.h"
#include "app/TrayMenuModel.h"
#include "diagnostics/DiagnosticsLog.h"
#include "platform/SystemClock.h"
#include "platform/linux/DesktopPrivacySettings.h"
#include "platform/linux/DesktopTrayHost.h"
#include "platform/linux/LinuxBundleInfo.h"
#include "platform/linux/QClipboardPasteboard.h"
#include "platform/linux/QProcessLauncher.h"
#include "platform/linux/QSettingsDefaults.h"
#include "platform/linux/X11Connection.h"
#include "platform/linux/X11Workspace.h"
#include "platform/linux/XdgAutostartLoginItem.h"
#include "settings/SharedConfig.h"
#include "ui/MessageBoxUpdateDialogs.h"
#include "ui/TrayMenu.h"
#include "updates/UpdaterController.h"

#include <QApplication>
#include <QNetworkAccessManager>
#include <QTimer>
#include <cstdio>

int main(int argc, char **argv) {
    QApplication application(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    SystemClock clock(&application);
    // Two stores are in play: the suite named by SharedConfig::suiteName backs the shared config,
    // the onboarding flag and the updater, while the standard store backs diagnostics, launch at
    // login and the menu model.
    const auto suite = QSettingsDefaults::suite(SharedConfig::suiteName);
    const auto standard = QSettingsDefaults::standard();
    const SharedConfig config(*suite, clock);
    QProcessLauncher launcher;
    X11Connection connection;
    DesktopPrivacySettings systemSettings(launcher, DesktopPrivacySettings::currentDesktops());
    X11Workspace workspace(connection, systemSettings);
    FakeOwnWindows ownWindows;
    FakeAccessibility accessibility;
    FakeAccessibilityTrust trust;
    FakeInputState inputState;
    DiagnosticsLog diagnostics({*standard, clock, LinuxBundleInfo::current(), workspace, ownWindows,
                                accessibility, trust, inputState, DiagnosticsLog::defaultFolder()});
    XdgAutostartLoginItem loginItem(QCoreApplication::applicationFilePath(),
                                    XdgAutostartLoginItem::userAutostartFolder(),
                                    XdgAutostartLoginItem::systemAutostartFolders());
    LaunchAtLoginController launchAtLogin(*standard, loginItem, [] { return true; });
    QNetworkAccessManager network;
    MessageBoxUpdateDialogs dialogs(workspace);
    UpdaterController updater(
        {clock, *suite, network, dialogs, launcher, QStringLiteral("1.0"), QString(), QByteArray()});
    QClipboardPasteboard pasteboard;
    DesktopTrayHost trayHost;
    // The coordinator's poll, which the menu follows.
    QTimer poll;
    // The timer runs whether or not anything is connected to it. Once the model is built, the last
    // coordinator function hooks refreshShownState to it, so a change to a store shows in the menu
    // within about 1.5 seconds.
    poll.start(1500);

    // The onboarding and Quillora answers are read from the stores on every call, so changing
    // those keys from outside shows at the next poll. The functions that return constants keep the
    // rest of the shown state fixed.
    TrayMenuModel::Coordinator coordinator{
        [] { return false; },
        [&] { return suite->boolValue(QStringLiteral("macOnboardingComplete")); },
        [] { return false; },
        [] { return QStringLiteral("Right Ctrl"); },
        [] { return QStringLiteral("Any language · auto-detect"); },
        [&] { return config.quilloraEnabled(); },
        [&](bool on) { config.setQuilloraEnabled(on); },
        [] {
            // The plain text and the HTML must say the same words, because the copy below puts
            // both on the clipboard as one item.
            return FormattedText{QStringLiteral("Hello from the tray"),
                                 QStringLiteral("<b>Hello</b> from the tray")};
        },
        [&](const FormattedText &text) {
            // One clearAndWrite with a single item carrying both flavours, each as UTF-8, so the
            // plain and HTML renditions replace the old clipboard contents together.
            pasteboard.clearAndWrite({PasteboardItem{{{Pasteboard::stringType, text.plainText.toUtf8()},
                                                      {Pasteboard::htmlType, text.html.toUtf8()}}}});
        },
        [&](TrayMenuModel &model) {
            // A connection with a receiver object is dropped by Qt when the model is destroyed, so
            // the timer never calls into a deleted model.
            QObject::connect(&poll, &QTimer::timeout, &model, &TrayMenuModel::refreshShownState);
        },
    };
    // The version string matches the one given to the updater, and the entry path comes from the
    // same autostart item that launch at login controls.
    TrayMenuModel model({clock, coordinator, launchAtLogin, updater, *standard, diagnostics, workspace,
                         systemSettings, trayHost, loginItem.entryPath(), QStringLiteral("1.0")});
    TrayMenu tray(model);
    QObject::connect(&model, &TrayMenuModel::openMainWindowRequested, [] {
        // Stdout is fully buffered when it is a pipe rather than a terminal, so the flush makes
        // the line readable right away instead of at exit.
        std::puts("open");
        std::fflush(stdout);
    });
    return QApplication::exec();
}

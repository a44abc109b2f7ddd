// SPDX-License-Identifier: MIT
// The permissions page (for a returning user) or the language page over the real backends: the X11
// Accessibility trust that follows the desktop's accessibility switch, the microphone, the shared
// settings file and the language catalogue in the user's language.
// Usage: quillora_onboarding_steps_stand_in permissions|language
#include "DesktopPrivacySettings.h"
#include "LanguageChoicesModel.h"
#include "LanguageStep.h"
#include "LinuxBundleInfo.h"
#include "LinuxMicrophoneAuthorization.h"
#include "MacPermissions.h"
#include "PermissionsStep.h"
#include "PermissionsStepModel.h"
#include "QProcessLauncher.h"
#include "QSettingsDefaults.h"
#include "SharedConfig.h"
#include "SpeechLanguageCatalog.h"
#include "SystemClock.h"
#include "X11AccessibilityTrust.h"
#include "X11Connection.h"
#include "X11Workspace.h"

#include <QApplication>
#include <QVBoxLayout>

int main(int argc, char **argv) {
    QApplication application(argc, argv);
    const QString page = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    SystemClock clock(&application);
    X11Connection connection;
    X11AccessibilityTrust trust(connection);
    LinuxMicrophoneAuthorization microphone;
    QProcessLauncher launcher;
    DesktopPrivacySettings privacySettings(launcher, {});
    X11Workspace workspace(connection, privacySettings);
    MacPermissions permissions(microphone, trust, workspace, launcher, LinuxBundleInfo::current());
    const std::unique_ptr<QSettingsDefaults> suite = QSettingsDefaults::suite(SharedConfig::suiteName);
    SharedConfig config(*suite, clock);

    QList<SpeechLanguage> languages = speechLanguageCatalog();
    languages.removeIf([](const SpeechLanguage &language) { return language.id == u"multi"; });
    LanguageChoicesModel choices(languages, config.selectedLanguageCodes(), config);
    PermissionsStepModel permissionsPage(
        permissions, clock, [&] { permissions.refreshPermissions(); }, [] { QCoreApplication::quit(); },
        true);

    QWidget window;
    window.setWindowTitle(QStringLiteral("Quillora"));
    window.resize(720, 640);
    auto *layout = new QVBoxLayout(&window);
    if (page == u"permissions")
        layout->addWidget(new PermissionsStep(permissionsPage, &window));
    else
        layout->addWidget(new LanguageStep(choices, &window));
    window.show();
    return QApplication::exec();
}

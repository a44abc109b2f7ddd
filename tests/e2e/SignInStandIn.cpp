// SPDX-License-Identifier: MIT
// The onboarding window as far as signing in goes, over the real backends: the settings suite of the
// user's home, the Secret Service, the product server and the browser. The coordinator's part is played
// here: consent gates the exchanges, a delivered Google code is exchanged, and a session moves the window
// on to the language step.
#include "AuthManager.h"
#include "DesktopPrivacySettings.h"
#include "DeviceIdentity.h"
#include "DeviceSessionInvalidator.h"
#include "KeychainStore.h"
#include "LoopbackWebAuthentication.h"
#include "OnboardingModel.h"
#include "OnboardingView.h"
#include "QProcessLauncher.h"
#include "QSettingsDefaults.h"
#include "SecretServiceKeychain.h"
#include "SessionService.h"
#include "SharedConfig.h"
#include "SignInModel.h"
#include "SignInStep.h"
#include "SystemClock.h"
#include "X11Connection.h"
#include "X11Workspace.h"

#include <QApplication>
#include <QNetworkAccessManager>
#include <QVBoxLayout>

int main(int argc, char **argv) {
    QApplication application(argc, argv);
    SystemClock clock(&application);
    const auto suite = QSettingsDefaults::suite(QStringLiteral("group.app.quillora.shared"));
    const SharedConfig config(*suite, clock);
    SecretServiceKeychain keychain;
    KeychainStore store(keychain);
    DeviceSessionInvalidator invalidator(store);
    const DeviceIdentity device(*suite);
    QNetworkAccessManager network;
    QProcessLauncher launcher;
    X11Connection connection;
    DesktopPrivacySettings privacySettings(launcher, {});
    X11Workspace workspace(connection, privacySettings);
    LoopbackWebAuthentication web(launcher);
    AuthManager auth({*suite, config, web, clock});
    SessionService session({clock, store, invalidator, config, device, network}, false);

    bool consent = false;
    OnboardingModel onboarding;
    onboarding.setPermissions(true, true);
    session.setAuthAllowed([&consent] { return consent; });
    session.setOnSessionChange([&onboarding](bool signedIn) {
        onboarding.setStep(signedIn ? OnboardingModel::Step::language : OnboardingModel::Step::signIn);
    });
    auth.setOnGoogleAuthCode([&](const QString &code, const QString &verifier, const QString &redirectUri) {
        if (consent)
            session.signInWithGoogle(code, verifier, redirectUri);
    });

    QWidget window;
    window.setWindowTitle(QStringLiteral("Quillora"));
    window.resize(760, 860);
    auto *layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new OnboardingView(onboarding, [&](OnboardingModel::Step step, OnboardingModel &) {
        return step != OnboardingModel::Step::signIn
                   ? nullptr
                   : new SignInStep(
                         new SignInModel({auth, session, [&consent](bool given) { consent = given; },
                                          workspace, SharedConfig::termsURL(), SharedConfig::privacyURL()}));
    }));
    window.show();
    return QApplication::exec();
}

// SPDX-License-Identifier: MIT
#include "CompositionRig.h"

#include "DesktopTools.h"
#include "SettledTask.h"
#include "TestEnvironment.h"
#include "TestServerAccounts.h"
#include "VirtualMicrophone.h"
#include "Wait.h"
#include "account/KeychainStore.h"
#include "account/SessionService.h"
#include "app/AppState.h"
#include "dictation/HotkeyManager.h"
#include "main/AppComposition.h"
#include "platform/SuiteKeys.h"
#include "platform/linux/QSettingsDefaults.h"
#include "settings/SharedConfig.h"

#include <QUuid>

CompositionRig::CompositionRig() = default;

CompositionRig::~CompositionRig() {
    stop();
    removeTokenFromOutside();
}

QString CompositionRig::start(bool onboardingComplete) {
    if (TestServerAccounts::serverURL().isEmpty() || !VirtualMicrophone::isAvailable())
        return QStringLiteral("the test session's services are missing: run through scripts/test");
    if (const QString missing = listen(); !missing.isEmpty())
        return missing;
    m_speechFile = VirtualMicrophone::synthesise(QStringLiteral("Quillora turns speech into text."),
                                                 TestEnvironment::home());
    if (m_speechFile.isEmpty())
        return QStringLiteral("espeak-ng failed");
    // A session left by an earlier run would sign this one in before it starts.
    removeTokenFromOutside();

    const auto suite = QSettingsDefaults::suite(SharedConfig::suiteName);
    writeSettings(*suite, *QSettingsDefaults::standard());
    suite->setBool(SuiteKeys::onboardingComplete, onboardingComplete);
    m_app = std::make_unique<AppComposition>();
    return {};
}

AppState &CompositionRig::state() {
    return m_app->appState();
}

void CompositionRig::stop() {
    m_app.reset();
}

bool CompositionRig::relaunch() {
    stop();
    m_app = std::make_unique<AppComposition>();
    return waitUntilArmed();
}

bool CompositionRig::waitUntilArmed() {
    return waitUntil([&] { return state().polishedHotkeys().isEnabled(); }, 20);
}

bool CompositionRig::signIn(const QString &prefix) {
    m_email = QStringLiteral("%1-%2@example.com").arg(prefix, QUuid::createUuid().toString(QUuid::Id128));
    state().setSignInConsent(true);
    SessionService &session = state().sessionService();
    const auto requested = settle(session.requestEmailCode(m_email));
    if (!waitUntil([&] { return requested->done; }, 20) || !requested->value.value_or(false))
        return false;
    const QString code = TestServerAccounts::mailedCode(m_email);
    const auto verified = settle(session.verifyEmailCode(m_email, code));
    if (!waitUntil([&] { return verified->done; }, 20) || !verified->value.value_or(std::nullopt))
        return false;
    return waitUntilArmed();
}

bool CompositionRig::removeTokenFromOutside() {
    bool succeeded = false;
    desktop::run(QStringLiteral("secret-tool"),
                 {QStringLiteral("clear"), QStringLiteral("service"), KeychainStore::service,
                  QStringLiteral("account"), KeychainStore::sessionTokenAccount},
                 &succeeded);
    return succeeded;
}

std::unique_ptr<QProcess> CompositionRig::startSpeaking() const {
    return VirtualMicrophone::startPlaying(m_speechFile);
}

bool CompositionRig::speak() {
    const auto player = startSpeaking();
    return waitUntil([&] { return player->state() == QProcess::NotRunning; }, 30) && player->exitCode() == 0;
}

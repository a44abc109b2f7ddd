// SPDX-License-Identifier: MIT
#include "CompositionRig.h"

#include "AppComposition.h"
#include "AppState.h"
#include "CredentialRig.h"
#include "DesktopTools.h"
#include "HotkeyManager.h"
#include "KeychainStore.h"
#include "QSettingsDefaults.h"
#include "SessionService.h"
#include "SettledTask.h"
#include "SharedConfig.h"
#include "SpeechEndpoints.h"
#include "TestEnvironment.h"
#include "TestServerAccounts.h"
#include "VirtualMicrophone.h"
#include "Wait.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUuid>

namespace {

QString tokensMessage(const QString &text, bool final) {
    QJsonArray tokens{QJsonObject{{QStringLiteral("text"), text}, {QStringLiteral("is_final"), final}}};
    QJsonObject message;
    if (final) {
        tokens.append(QJsonObject{{QStringLiteral("text"), QStringLiteral("<fin>")},
                                  {QStringLiteral("is_final"), true}});
        message.insert(QStringLiteral("finished"), true);
    }
    message.insert(QStringLiteral("tokens"), tokens);
    return QString::fromUtf8(QJsonDocument(message).toJson(QJsonDocument::Compact));
}

} // namespace

CompositionRig::CompositionRig() = default;

CompositionRig::~CompositionRig() {
    stop();
    removeTokenFromOutside();
}

QString CompositionRig::start(bool onboardingComplete) {
    if (TestServerAccounts::serverURL().isEmpty() || !VirtualMicrophone::isAvailable())
        return QStringLiteral("the test session's services are missing: run through scripts/test");
    if (!vendor.listen(quint16(qEnvironmentVariableIntValue("QUILLORA_TEST_SPEECH_VENDOR_PORT"))) ||
        !model.listen(quint16(qEnvironmentVariableIntValue("QUILLORA_TEST_MODEL_PORT"))) || !speech.listen())
        return QStringLiteral("a stand-in could not listen");
    vendor.setResponder([](const HttpStandIn::Request &) -> HttpStandIn::Reply {
        return {200, CredentialRig::sonioxTemporaryKeyReply("rig-key")};
    });
    m_speechFile = VirtualMicrophone::synthesise(QStringLiteral("Quillora turns speech into text."),
                                                 TestEnvironment::home());
    if (m_speechFile.isEmpty())
        return QStringLiteral("espeak-ng failed");
    // A session left by an earlier run would sign this one in before it starts.
    removeTokenFromOutside();

    const auto suite = QSettingsDefaults::suite(SharedConfig::suiteName);
    suite->setString(QStringLiteral("quilloraBackendBaseURL"), TestServerAccounts::serverURL().toString());
    suite->setString(QStringLiteral("transcriptionProvider"), QStringLiteral("soniox"));
    suite->setString(SpeechEndpoints::sonioxKey,
                     speech.url(QStringLiteral("/transcribe-websocket")).toString());
    suite->setBool(AppState::onboardingCompleteKey, onboardingComplete);
    QSettingsDefaults::standard()->setBool(QStringLiteral("macPasteDiagnosticsEnabled"), true);
    m_app = std::make_unique<AppComposition>();
    return {};
}

AppState &CompositionRig::state() {
    return m_app->appState();
}

void CompositionRig::stop() {
    m_app.reset();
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
    return waitUntil([&] { return state().polishedHotkeys().isEnabled(); }, 20);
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

void CompositionRig::recognise(const QString &text) {
    speech.sendText(tokensMessage(text, false));
}

bool CompositionRig::finish(const QString &text) {
    if (!waitUntil([&] { return endsOfStream() > m_finishedStreams; }, 10))
        return false;
    ++m_finishedStreams;
    speech.sendText(tokensMessage(text, true));
    return true;
}

void CompositionRig::skipEndedStreams() {
    m_finishedStreams = endsOfStream();
}

// The client ends each stream with an empty text frame.
qsizetype CompositionRig::endsOfStream() const {
    qsizetype ends = 0;
    for (const WebSocketStandIn::Frame &frame : speech.frames())
        ends += !frame.binary && frame.data.isEmpty() ? 1 : 0;
    return ends;
}

qsizetype CompositionRig::audioFrames() const {
    qsizetype count = 0;
    for (const WebSocketStandIn::Frame &frame : speech.frames())
        count += frame.binary ? 1 : 0;
    return count;
}

// SPDX-License-Identifier: MIT
#include "SignInRig.h"
#include "Wait.h"

SignInRig::SignInRig()
    : SessionRig(keychain) {
    if (!server.listen())
        qFatal("no loopback port for the server stand-in");
    suite.setString(QStringLiteral("quilloraBackendBaseURL"), server.url().toString());
    suite.setString(QStringLiteral("googleClientID"), QStringLiteral("123-test.apps.googleusercontent.com"));
    session = makeSession(network, false);
    // The client asks this callback each time, so a later change made through consentWriter counts
    // without rebuilding the session.
    session->setAuthAllowed([this] { return consent; });
}

std::function<void(bool)> SignInRig::consentWriter() {
    // The assignment's value is the new flag, and that is what gets appended.
    return [this](bool given) { consentWrites.append(consent = given); };
}

std::optional<QString> SignInRig::storedToken() {
    return keychain.read(KeychainStore::service, KeychainStore::sessionTokenAccount);
}

bool SignInRig::sessionSettled() {
    return waitUntil([this] { return !session->inFlight(); });
}

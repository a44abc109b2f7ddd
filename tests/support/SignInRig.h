// SPDX-License-Identifier: MIT
#pragma once

#include "FakeKeychain.h"
#include "FakeWebAuthentication.h"
#include "FakeWorkspace.h"
#include "HttpStandIn.h"
#include "SessionRig.h"
#include "account/AuthManager.h"
#include "account/SessionService.h"

#include <QNetworkAccessManager>
#include <functional>
#include <memory>

// Declared before the rig, which refers to it.
struct WithSignInKeychain {
    FakeKeychain keychain;
};

// What the sign-in page works with in tests: the real session client and sign-in front end over a
// scripted server on loopback, an in-memory keychain, a browser and a workspace under the test's
// control, and the coordinator's consent flag as a plain value that the client checks.
class SignInRig : protected WithSignInKeychain, public SessionRig {
public:
    SignInRig();

    // Writes the consent flag as the coordinator does, and records each write.
    std::function<void(bool)> consentWriter();
    std::optional<QString> storedToken();
    // Waits (bounded) until the session client has no exchange in flight.
    bool sessionSettled();

    QNetworkAccessManager network;
    HttpStandIn server;
    FakeWebAuthentication web;
    AuthManager auth{{suite, config, web, clock}};
    FakeWorkspace workspace;
    std::unique_ptr<SessionService> session;
    bool consent = false;
    QList<bool> consentWrites;
};

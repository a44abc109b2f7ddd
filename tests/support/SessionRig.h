// SPDX-License-Identifier: MIT
#pragma once

#include "FakeDefaultsStore.h"
#include "VirtualClock.h"
#include "account/DeviceIdentity.h"
#include "account/DeviceSessionInvalidator.h"
#include "account/KeychainStore.h"
#include "settings/SharedConfig.h"

#include <QList>
#include <memory>

class Keychain;
class QNetworkAccessManager;
class SessionService;

// What a session client is built over in tests: virtual time, the settings suite in memory and the
// keychain the test chooses. Records every change of the signed-in state the client reports.
class SessionRig {
public:
    explicit SessionRig(Keychain &keychain)
        : store(keychain) {}

    std::unique_ptr<SessionService> makeSession(QNetworkAccessManager &network, bool monitoring);
    // Moves time on by `seconds` (running the monitor cycles that fall due) and waits until the requests
    // made meanwhile are answered.
    void runCycle(QNetworkAccessManager &network, double seconds = 0);
    // Waits (bounded) until no request of `network` is on its way; false when one still is.
    static bool networkIdle(const QNetworkAccessManager &network);

    VirtualClock clock;
    FakeDefaultsStore suite;
    KeychainStore store;
    DeviceSessionInvalidator invalidator{store};
    SharedConfig config{suite, clock};
    DeviceIdentity identity{suite};
    QList<bool> sessionChanges;
};

// SPDX-License-Identifier: MIT
#include "SessionRig.h"

#include "Wait.h"
#include "account/SessionService.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <algorithm>

std::unique_ptr<SessionService> SessionRig::makeSession(QNetworkAccessManager &network, bool monitoring) {
    // Every dependency except `network` is a rig member, so the session must not outlive the rig.
    auto session = std::make_unique<SessionService>(
        SessionService::Environment{clock, store, invalidator, config, identity, network}, monitoring);
    // The callback captures the rig and appends each reported state in order, e.g. sign-in then
    // sign-out gives {true, false}.
    session->setOnSessionChange([this](bool signedIn) { sessionChanges.append(signedIn); });
    return session;
}

void SessionRig::runCycle(QNetworkAccessManager &network, double seconds) {
    // Waiting first lets requests started before time moves be answered before the cycles due in
    // `seconds` run; the second wait covers the requests those cycles make.
    networkIdle(network);
    clock.advance(seconds);
    networkIdle(network);
}

bool SessionRig::networkIdle(const QNetworkAccessManager &network) {
    return waitUntil([&network] {
        // QNetworkAccessManager parents the replies it creates to itself, so this finds every
        // reply not yet deleted.
        const auto replies = network.findChildren<QNetworkReply *>();
        return std::none_of(replies.cbegin(), replies.cend(),
                            [](QNetworkReply *r) { return r->isRunning(); });
    });
}

// SPDX-License-Identifier: MIT
#pragma once

#include "FakeDefaultsStore.h"
#include "FakeKeychain.h"
#include "VirtualClock.h"
#include "account/DeviceSessionInvalidator.h"
#include "account/KeychainStore.h"
#include "settings/SharedConfig.h"

#include <QByteArray>
#include <memory>

class QNetworkAccessManager;
class SpeechCredentialProvider;

// What a speech credential provider is built over in tests: virtual time, and the settings suite and
// keychain in memory.
class CredentialRig {
public:
    std::unique_ptr<SpeechCredentialProvider> makeProvider(QNetworkAccessManager &network);

    // What the vendors' REST APIs answer when the product server asks them for a temporary key.
    static QByteArray sonioxTemporaryKeyReply(const char *key);
    static QByteArray deepgramGrantReply(const char *token);

    VirtualClock clock;
    FakeDefaultsStore suite;
    FakeKeychain keychain;
    KeychainStore store{keychain};
    DeviceSessionInvalidator invalidator{store};
    SharedConfig config{suite, clock};
};

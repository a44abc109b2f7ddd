// SPDX-License-Identifier: MIT
#pragma once

#include "DeviceSessionInvalidator.h"
#include "FakeDefaultsStore.h"
#include "FakeKeychain.h"
#include "KeychainStore.h"
#include "SharedConfig.h"
#include "VirtualClock.h"

#include <memory>

class QNetworkAccessManager;
class SpeechCredentialProvider;

// What a speech credential provider is built over in tests: virtual time, and the settings suite and
// keychain in memory.
class CredentialRig {
public:
    std::unique_ptr<SpeechCredentialProvider> makeProvider(QNetworkAccessManager &network);

    VirtualClock clock;
    FakeDefaultsStore suite;
    FakeKeychain keychain;
    KeychainStore store{keychain};
    DeviceSessionInvalidator invalidator{store};
    SharedConfig config{suite, clock};
};

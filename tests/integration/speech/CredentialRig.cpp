// SPDX-License-Identifier: MIT
#include "CredentialRig.h"

#include "SpeechCredentialProvider.h"

// Builds a provider over the rig's clock, store, invalidator, config and suite, with the caller's
// network.
std::unique_ptr<SpeechCredentialProvider> CredentialRig::makeProvider(QNetworkAccessManager &network) {
    return std::make_unique<SpeechCredentialProvider>(
        SpeechCredentialProvider::Environment{clock, store, invalidator, config, suite, network});
}

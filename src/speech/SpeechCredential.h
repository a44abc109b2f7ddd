// SPDX-License-Identifier: MIT
#pragma once

#include "settings/SharedConfig.h"

#include <QString>

// A credential for one speech service, issued by the product server.
struct SpeechCredential {
    SharedConfig::TranscriptionProvider provider = SharedConfig::TranscriptionProvider::deepgram;
    QString token;
    // Short-lived; true for every credential the server issues.
    bool isEphemeral = true;

    friend bool operator==(const SpeechCredential &, const SpeechCredential &) = default;
};

// SPDX-License-Identifier: MIT
#pragma once

#include "settings/SharedConfig.h"

#include <QString>
#include <QStringList>

// What one provider stream has accumulated so far. The transcriber starts a fresh value at every
// stream start; only the provider's message handling changes it.
struct ProviderStreamState {
    SharedConfig::TranscriptionProvider provider = SharedConfig::TranscriptionProvider::deepgram;
    // Soniox: texts of every final token, in arrival order, without separators.
    QString sonioxFinalText;
    // Deepgram: trimmed, non-empty transcripts of the final results.
    QStringList finalizedSegments;
    // Deepgram: trimmed transcript of the latest non-final result.
    QString interimText;
};

// SPDX-License-Identifier: MIT
// Any bytes as a stream of provider messages: the first byte picks the service, the rest is split at NUL
// bytes into messages handled in order on one stream. Handling must return (never throw), and every
// message must yield a well-formed sequence of outcomes.
#include "speech/ProviderProtocol.h"
#include "speech/ProviderStreamState.h"

#include <QByteArray>
#include <QList>
#include <cstdint>
#include <cstdlib>

namespace {

using Kind = ProviderOutcome::Kind;

// A failure stands alone; "finished" comes last; an update's stable text is where its full text begins.
bool wellFormed(const QList<ProviderOutcome> &outcomes) {
    for (qsizetype i = 0; i < outcomes.size(); ++i) {
        const ProviderOutcome &outcome = outcomes[i];
        if (outcome.kind == Kind::failed && outcomes.size() != 1)
            return false;
        if (outcome.kind == Kind::finished && i != outcomes.size() - 1)
            return false;
        if (outcome.kind == Kind::update && !outcome.full.startsWith(outcome.stable))
            return false;
    }
    return outcomes.size() <= 2;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0)
        return 0;
    ProviderStreamState state;
    state.provider = (data[0] & 1) ? SharedConfig::TranscriptionProvider::deepgram
                                   : SharedConfig::TranscriptionProvider::soniox;
    const QByteArray messages =
        QByteArray::fromRawData(reinterpret_cast<const char *>(data) + 1, qsizetype(size - 1));
    for (const QByteArray &message : messages.split('\0')) {
        if (!wellFormed(ProviderProtocol::handleProviderMessage(state, QString::fromUtf8(message))))
            std::abort();
    }
    return 0;
}

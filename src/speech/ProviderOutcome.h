// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

// One thing a provider message asks the transcriber to do, applied in the order yielded.
struct ProviderOutcome {
    enum class Kind {
        update,   // publish `full` and `stable`
        failed,   // tear down; the session ends with the connection error carrying `message`
        finished, // tear down; the session ends without error
    };

    Kind kind = Kind::update;
    QString full;
    QString stable;
    QString message;

    static ProviderOutcome update(QString full, QString stable) {
        return {Kind::update, std::move(full), std::move(stable), {}};
    }
    static ProviderOutcome failed(QString message) { return {Kind::failed, {}, {}, std::move(message)}; }
    static ProviderOutcome finished() { return {Kind::finished, {}, {}, {}}; }

    friend bool operator==(const ProviderOutcome &, const ProviderOutcome &) = default;
};

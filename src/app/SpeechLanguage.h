// SPDX-License-Identifier: MIT
#pragma once

#include <QHashFunctions>
#include <QString>

// One language the speech services can be told to expect; "multi" stands for automatic detection.
struct SpeechLanguage {
    QString id;
    QString displayName;

    bool operator==(const SpeechLanguage &) const = default;
};

inline size_t qHash(const SpeechLanguage &language, size_t seed = 0) {
    return qHashMulti(seed, language.id, language.displayName);
}

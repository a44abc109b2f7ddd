// SPDX-License-Identifier: MIT
// Cost of merging one new recognition into a long live transcript.
#include "LiveTranscript.h"

#include <benchmark/benchmark.h>

#include <random>

namespace {

// `count` random lower-case words joined by `separator`: 2·count − 1 tokens.
QString randomWords(int count, unsigned seed, QChar separator) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> letter('a', 'z');
    std::uniform_int_distribution<int> length(2, 9);
    QStringList words;
    for (int i = 0; i < count; ++i) {
        QString word;
        for (int n = length(random); n > 0; --n)
            word += QChar(letter(random));
        words.append(word);
    }
    return words.join(separator);
}

// A word deleted near the start, one replaced in the middle and a comma added near the end.
QString withThreeUserEdits(const QString &text) {
    QStringList tokens = LiveTranscript::transcriptTokens(text);
    tokens.insert(tokens.size() - 50, QStringLiteral(","));
    tokens[tokens.size() / 2] = QStringLiteral("corrected");
    tokens.remove(20, 2);
    return tokens.join(QString());
}

void rebase(benchmark::State &state, const QString &recognized, const QString &recognition) {
    const LiveTranscript before{recognized, withThreeUserEdits(recognized)};
    for (auto _ : state) {
        LiveTranscript transcript = before;
        transcript.rebaseUserEdits(recognition);
        benchmark::DoNotOptimize(transcript.text);
    }
}

// A 2,000-token transcript with three user edits that grows by one word.
void growingTranscript(benchmark::State &state) {
    const QString recognized = randomWords(1000, 1, u' ');
    rebase(state, recognized, recognized + QStringLiteral(" next"));
}

// The new recognition shares no word with the old one; only the single spaces between words match.
void unrelatedTexts(benchmark::State &state) {
    rebase(state, randomWords(1000, 1, u' '), randomWords(1000, 2, u' '));
}

// Not even the separators match: the longest edit script there is for two 2,000-token texts.
void disjointTexts(benchmark::State &state) {
    rebase(state, randomWords(1000, 1, u' '), randomWords(1000, 2, u'\n'));
}

} // namespace

BENCHMARK(growingTranscript)->Unit(benchmark::kMicrosecond);
BENCHMARK(unrelatedTexts)->Unit(benchmark::kMillisecond);
BENCHMARK(disjointTexts)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();

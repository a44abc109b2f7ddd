// SPDX-License-Identifier: MIT
// Cost of merging one new recognition into a long live transcript, in a warm process and as the first
// merge of a fresh one (where the heap has not grown yet). Goals: 2,000 tokens with three edits under
// 0.2 ms also in a fresh process; two wholly different 2,000-token texts under 10 ms.
#include "dictation/LiveTranscript.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QProcess>
#include <chrono>
#include <cstdio>
#include <cstring>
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

// Run as a child of the fresh-process benchmark: builds the texts, merges once, prints the nanoseconds.
int mergeOnceInThisProcess() {
    const QString recognized = randomWords(1000, 1, u' ');
    LiveTranscript transcript{recognized, withThreeUserEdits(recognized)};
    const QString recognition = recognized + QStringLiteral(" next");
    const auto start = std::chrono::steady_clock::now();
    transcript.rebaseUserEdits(recognition);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    std::printf("%lld\n", static_cast<long long>(std::chrono::nanoseconds(elapsed).count()));
    return transcript.text.isEmpty() ? 1 : 0;
}

const char freshMergeOption[] = "--merge-once";

// The first merge of a process that has just built its texts, one new process per iteration.
void growingTranscriptFreshProcess(benchmark::State &state) {
    for (auto _ : state) {
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(freshMergeOption)});
        if (!child.waitForFinished() || child.exitCode() != 0) {
            state.SkipWithError("the merging child failed");
            return;
        }
        state.SetIterationTime(child.readAllStandardOutput().trimmed().toDouble() / 1e9);
    }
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
BENCHMARK(growingTranscriptFreshProcess)->UseManualTime()->Iterations(50)->Unit(benchmark::kMicrosecond);
BENCHMARK(unrelatedTexts)->Unit(benchmark::kMillisecond);
BENCHMARK(disjointTexts)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv) {
    if (argc == 2 && std::strcmp(argv[1], freshMergeOption) == 0)
        return mergeOnceInThisProcess();
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

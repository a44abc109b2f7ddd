// SPDX-License-Identifier: MIT
// Main-thread cost of the clipboard snapshot and restore around a paste, with the clipboard holding text,
// HTML and a 4 MB PNG. Needs an X display. The clipboard's owner is this program started again with
// --own-clipboard, so that the snapshot reads from another process as it does for the user.
#include "platform/linux/QClipboardPasteboard.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QMimeData>
#include <QProcess>
#include <QRandomGenerator>
#include <QSocketNotifier>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <unistd.h>

namespace {

const QByteArray ownArgument = "--own-clipboard";

QMimeData *contents() {
    QByteArray png(4 * 1024 * 1024, Qt::Uninitialized);
    QRandomGenerator(5).fillRange(reinterpret_cast<quint32 *>(png.data()), png.size() / 4);
    png.replace(0, 8, QByteArray("\x89PNG\r\n\x1a\n", 8));
    auto *data = new QMimeData;
    data->setData(QStringLiteral("text/html"), "<p>The <b>quarterly</b> figures</p>");
    data->setData(QStringLiteral("text/plain"), "The quarterly figures");
    data->setData(QStringLiteral("image/png"), png);
    return data;
}

// The owner: takes the clipboard whenever a line arrives on its standard input and answers with a line.
int ownClipboard() {
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [] {
        char line[64];
        if (!std::fgets(line, sizeof line, stdin)) {
            QCoreApplication::quit();
            return;
        }
        QGuiApplication::clipboard()->setMimeData(contents(), QClipboard::Clipboard);
        std::fputs("owned\n", stdout);
        std::fflush(stdout);
    });
    return QCoreApplication::exec();
}

class Owner {
public:
    Owner() {
        m_process.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(ownArgument)});
        m_process.waitForStarted();
    }
    ~Owner() {
        m_process.closeWriteChannel();
        m_process.waitForFinished(5000);
    }
    // Has the owner take the clipboard; events keep flowing meanwhile.
    bool takeClipboard() {
        m_process.write("own\n");
        QDeadlineTimer deadline(10000);
        while (!m_process.canReadLine() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        return !m_process.readLine().isEmpty();
    }

private:
    QProcess m_process;
};

void BM_SnapshotFromAnotherProcess(benchmark::State &state) {
    QClipboardPasteboard pasteboard;
    Owner owner;
    for (auto _ : state) {
        state.PauseTiming();
        if (!owner.takeClipboard()) {
            state.SkipWithError("the clipboard owner did not answer");
            break;
        }
        state.ResumeTiming();
        benchmark::DoNotOptimize(pasteboard.items());
    }
}

void BM_SnapshotOfOwnContents(benchmark::State &state) {
    QClipboardPasteboard pasteboard;
    Owner owner;
    owner.takeClipboard();
    pasteboard.clearAndWrite(pasteboard.items());
    for (auto _ : state)
        benchmark::DoNotOptimize(pasteboard.items());
}

void BM_Restore(benchmark::State &state) {
    QClipboardPasteboard pasteboard;
    Owner owner;
    owner.takeClipboard();
    const QList<PasteboardItem> snapshot = pasteboard.items();
    for (auto _ : state) {
        pasteboard.clearAndWrite({PasteboardItem{{{QStringLiteral("text/plain"), "dictated"}}}});
        pasteboard.clearAndWrite(snapshot);
        state.PauseTiming();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}

} // namespace

BENCHMARK(BM_SnapshotFromAnotherProcess)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SnapshotOfOwnContents)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Restore)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", "xcb");
    QGuiApplication application(argc, argv);
    if (argc > 1 && QByteArray(argv[1]) == ownArgument)
        return ownClipboard();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

// SPDX-License-Identifier: MIT
// Reading the screen context of real windows over the accessibility bus: the GTK test window, and one
// with 3,000 labels. Real time is the reading (the capture settles 0.15 s before it); CPU time is this
// process's, the bus connection's thread included. Run inside scripts/lib/test-session.
#include "platform/AccessibilityTrust.h"
#include "platform/SystemClock.h"
#include "platform/linux/AtspiAccessibility.h"
#include "screen/ScreenContextCapture.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QProcess>
#include <QThread>
#include <benchmark/benchmark.h>
#include <memory>

namespace {

struct Trusted final : AccessibilityTrust {
    bool isTrusted(bool) override { return true; }
};

struct Target {
    std::unique_ptr<QProcess> process = std::make_unique<QProcess>();
    qint32 pid = 0;
};

AtspiAccessibility *s_accessibility = nullptr;
ScreenContextCapture *s_capture = nullptr;

Target launch(const QStringList &arguments) {
    Target target;
    target.process->start(QStringLiteral(CONTEXT_WINDOW_GTK), arguments);
    target.process->waitForStarted(5000);
    target.pid = qint32(target.process->processId());
    QDeadlineTimer deadline(30000);
    while (!deadline.hasExpired()) {
        const AccessibilityElementRef application = s_accessibility->applicationElement(target.pid);
        if (s_accessibility->attribute(application, QStringLiteral("AXFocusedUIElement")).element)
            break;
        QThread::msleep(50);
    }
    return target;
}

void readWindow(benchmark::State &state, const QStringList &arguments) {
    Target target = launch(arguments);
    qsizetype characters = 0;
    for (auto _ : state) {
        const AccessibilityElementRef application = s_accessibility->applicationElement(target.pid);
        s_accessibility->setMessagingTimeout(application, ScreenContextCapture::messagingTimeout);
        const QString text = s_capture->buildScreenContext(application);
        characters = text.size();
        benchmark::DoNotOptimize(text);
    }
    state.counters[QStringLiteral("characters").toStdString()] = double(characters);
    target.process->kill();
    target.process->waitForFinished(5000);
}

void BM_ReadGtkWindow(benchmark::State &state) {
    readWindow(state, {});
}
BENCHMARK(BM_ReadGtkWindow)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Iterations(20);

void BM_ReadWindowOfThreeThousandLabels(benchmark::State &state) {
    readWindow(state, {QStringLiteral("--labels"), QStringLiteral("3000")});
}
BENCHMARK(BM_ReadWindowOfThreeThousandLabels)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Iterations(5);

} // namespace

int main(int argc, char **argv) {
    QCoreApplication application(argc, argv);
    QObject mainThread;
    SystemClock clock(&mainThread);
    AtspiAccessibility accessibility;
    Trusted trust;
    ScreenContextCapture capture({accessibility, trust, clock});
    s_accessibility = &accessibility;
    s_capture = &capture;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

// SPDX-License-Identifier: MIT
// Reading the screen context of real windows over the accessibility bus: the GTK test window, one with
// 3,000 labels and one whose focused tree view has a million rows. Real time is the reading (the capture
// settles 0.15 s before it); CPU time is this process's, the bus connection's thread included; "peak MB"
// is how far the resident memory of this process rose above its level before the first reading. Run
// inside scripts/lib/test-session.
#include "platform/AccessibilityTrust.h"
#include "platform/SystemClock.h"
#include "platform/linux/AtspiAccessibility.h"
#include "screen/ScreenContextCapture.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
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

// A field of /proc/self/status in MB ("VmRSS", "VmHWM").
double statusMegabytes(const char *field) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    const QRegularExpression line(QStringLiteral("^%1:\\s+(\\d+) kB$").arg(QLatin1String(field)),
                                  QRegularExpression::MultilineOption);
    return line.match(QString::fromLatin1(status.readAll())).captured(1).toDouble() / 1024;
}

// Sets the peak resident memory back to the present level.
void resetPeakMemory() {
    QFile clearRefs(QStringLiteral("/proc/self/clear_refs"));
    if (clearRefs.open(QIODevice::WriteOnly))
        clearRefs.write("5");
}

void readWindow(benchmark::State &state, const QStringList &arguments) {
    Target target = launch(arguments);
    qsizetype characters = 0;
    resetPeakMemory();
    const double before = statusMegabytes("VmRSS");
    for (auto _ : state) {
        const AccessibilityElementRef application = s_accessibility->applicationElement(target.pid);
        s_accessibility->setMessagingTimeout(application, ScreenContextCapture::messagingTimeout);
        const QString text = s_capture->buildScreenContext(application);
        characters = text.size();
        benchmark::DoNotOptimize(text);
    }
    state.counters["characters"] = double(characters);
    state.counters["peak MB"] = statusMegabytes("VmHWM") - before;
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

void BM_ReadFocusedTreeViewOfAMillionRows(benchmark::State &state) {
    readWindow(state, {QStringLiteral("--rows"), QStringLiteral("1000000")});
}
BENCHMARK(BM_ReadFocusedTreeViewOfAMillionRows)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Iterations(3);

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

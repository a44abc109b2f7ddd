// SPDX-License-Identifier: MIT
// Reading the screen context of real windows over the accessibility bus: the GTK test window, one with
// 3,000 labels, one whose focused tree view has a million rows, and a Qt window whose list of a million rows
// lies before its focused field (Qt has no Collection interface, so the focused element is searched for
// through the tree). Real time is the reading (the capture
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
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QThread>
#include <benchmark/benchmark.h>
#include <malloc.h>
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

// Starts a window and waits until the application's attribute `ready` names an element.
Target launch(const QString &program, const QStringList &arguments, const QString &ready) {
    Target target;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    target.process->setProcessEnvironment(environment);
    target.process->start(program, arguments);
    target.process->waitForStarted(5000);
    target.pid = qint32(target.process->processId());
    QDeadlineTimer deadline(30000);
    while (!deadline.hasExpired()) {
        const AccessibilityElementRef application = s_accessibility->applicationElement(target.pid);
        if (s_accessibility->attribute(application, ready).element)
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

// Sets the peak resident memory back to the present level, after handing back what malloc keeps from
// earlier benchmarks, which a later reading would otherwise reuse unseen.
void resetPeakMemory() {
    malloc_trim(0);
    QFile clearRefs(QStringLiteral("/proc/self/clear_refs"));
    if (clearRefs.open(QIODevice::WriteOnly))
        clearRefs.write("5");
}

// One window to read: its program and arguments, the application attribute that tells it is ready, and how
// many readings to take.
struct Window {
    const char *name;
    const char *program;
    QStringList arguments;
    const char *ready;
    int readings;
};

void readWindow(benchmark::State &state, const Window &window) {
    Target target =
        launch(QString::fromUtf8(window.program), window.arguments, QString::fromUtf8(window.ready));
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

void registerReadings() {
    const QStringList millionRows{QStringLiteral("--rows"), QStringLiteral("1000000")};
    const Window windows[] = {
        {"BM_ReadGtkWindow", CONTEXT_WINDOW_GTK, {}, "AXFocusedUIElement", 20},
        {"BM_ReadWindowOfThreeThousandLabels",
         CONTEXT_WINDOW_GTK,
         {QStringLiteral("--labels"), QStringLiteral("3000")},
         "AXFocusedUIElement",
         5},
        {"BM_ReadFocusedTreeViewOfAMillionRows", CONTEXT_WINDOW_GTK, millionRows, "AXFocusedUIElement", 3},
        // The search for the focused element ends at its visit limit inside the list, so the window is
        // ready once it is active.
        {"BM_ReadQtWindowWithAMillionRowsBeforeTheFocus", CONTEXT_WINDOW_QT, millionRows, "AXFocusedWindow",
         3},
    };
    for (const Window &window : windows)
        benchmark::RegisterBenchmark(window.name,
                                     [window](benchmark::State &state) { readWindow(state, window); })
            ->Unit(benchmark::kMillisecond)
            ->MeasureProcessCPUTime()
            ->UseRealTime()
            ->Iterations(window.readings);
}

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
    registerReadings();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

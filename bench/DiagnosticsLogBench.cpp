// SPDX-License-Identifier: MIT
// Cost of logging a diagnostics event on the calling thread; the file work happens on the worker.
#include "diagnostics/DiagnosticsLog.h"
#include "platform/Accessibility.h"
#include "platform/AccessibilityTrust.h"
#include "platform/InputState.h"
#include "platform/OwnWindows.h"
#include "platform/StandardDefaultsKeys.h"
#include "platform/SystemClock.h"
#include "platform/Workspace.h"
#include "platform/linux/QSettingsDefaults.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

struct NoWorkspace final : Workspace {
    std::optional<RunningApplication> frontmostApplication() override { return std::nullopt; }
    bool activate(const RunningApplication &) override { return false; }
    bool hasKeyboardFocus(const RunningApplication &) override { return false; }
    void activateMainWindow(const QByteArray &) override {}
    bool isTerminated(const RunningApplication &) override { return false; }
    bool openURL(const QUrl &) override { return false; }
    void revealFile(const QString &) override {}
};
struct NoWindows final : OwnWindows {
    bool isApplicationActive() const override { return false; }
    quint64 keyWindowNumber() const override { return 0; }
    bool hasVisibleKeyWindow() const override { return false; }
};
struct NoAccessibility final : Accessibility {
    AccessibilityElementRef systemWideElement() override { return nullptr; }
    AccessibilityElementRef applicationElement(qint64) override { return nullptr; }
    AccessibilityValue attribute(const AccessibilityElementRef &, const QString &) override { return {}; }
    AccessibilityValue children(const AccessibilityElementRef &, int) override { return {}; }
    int setAttribute(const AccessibilityElementRef &, const QString &, const QVariant &) override {
        return 0;
    }
    int processId(const AccessibilityElementRef &, qint64 &) override { return 0; }
    void setMessagingTimeout(const AccessibilityElementRef &, double) override {}
};
struct NoTrust final : AccessibilityTrust {
    bool isTrusted(bool) override { return false; }
};
struct NoInput final : InputState {
    quint64 physicalModifierFlags() override { return 0; }
    quint64 sessionModifierFlags() override { return 0; }
    bool canPostEvents() override { return false; }
    bool isSecureEventInputEnabled() override { return false; }
};

void logEvent(benchmark::State &state, bool enabled) {
    QTemporaryDir folder;
    QSettingsDefaults standard(folder.path() + QStringLiteral("/standard.ini"));
    QObject context;
    SystemClock clock(&context);
    NoWorkspace workspace;
    NoWindows windows;
    NoAccessibility accessibility;
    NoTrust trust;
    NoInput input;
    standard.setBool(StandardDefaultsKeys::pasteDiagnosticsEnabled, enabled);
    DiagnosticsLog log({standard, clock, BundleInfo{}, workspace, windows, accessibility, trust, input,
                        folder.path() + QStringLiteral("/logs")});
    const QUuid session = QUuid::createUuid();
    const DiagnosticFields fields{{QStringLiteral("source"), QStringLiteral("hotkey")},
                                  {QStringLiteral("elapsed_ms"), QStringLiteral("12")}};
    for (auto _ : state) {
        log.logPasteDiagnostic(QStringLiteral("hotkey_delivered"), session, fields);
        // Keep the worker's backlog bounded so that the measurement is of the caller, not of memory growth.
        if (enabled && state.iterations() % 4096 == 0) {
            state.PauseTiming();
            log.waitUntilIdle();
            state.ResumeTiming();
        }
    }
    log.waitUntilIdle();
}

void BM_LogWhileOn(benchmark::State &state) {
    logEvent(state, true);
}
void BM_LogWhileOff(benchmark::State &state) {
    logEvent(state, false);
}

} // namespace

BENCHMARK(BM_LogWhileOn);
BENCHMARK(BM_LogWhileOff);

int main(int argc, char **argv) {
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

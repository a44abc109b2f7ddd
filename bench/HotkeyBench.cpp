// SPDX-License-Identifier: MIT
// The hotkey tap decision (runs for every key event of the session), and the time from a key event
// sent to the X server to the owner's callback on the main thread.
#include "DiagnosticsLogOverFakes.h"
#include "FakeKeyEventTap.h"
#include "FakeLocalKeyMonitor.h"
#include "VirtualClock.h"
#include "dictation/HotkeyManager.h"
#include "platform/StandardDefaultsKeys.h"
#include "platform/SystemClock.h"
#include "platform/linux/QtLocalKeyMonitor.h"
#include "platform/linux/X11AccessibilityTrust.h"
#include "platform/linux/X11Connection.h"
#include "platform/linux/X11EventTap.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <new>
#include <vector>
#include <xcb/xtest.h>

namespace {

std::atomic<long> s_allocations{0};

// The diagnostics switch is off, as it is for most users.
struct Fakes {
    explicit Fakes(const Clock &clock)
        : diagnostics(clock, folder.path()) {
        diagnostics.standard.setBool(StandardDefaultsKeys::pasteDiagnosticsEnabled, false);
    }
    HotkeyManager::Environment environment(Clock &clock, KeyEventTap &tap) {
        return {suite, clock, tap, localMonitor, diagnostics.trust, diagnostics.log};
    }

    QTemporaryDir folder;
    FakeDefaultsStore suite;
    FakeLocalKeyMonitor localMonitor;
    DiagnosticsLogOverFakes diagnostics;
};

// Every event of the session that is not the shortcut: the decision must pass it at once.
void BM_TapDecisionOtherKeys(benchmark::State &state) {
    VirtualClock clock;
    Fakes fakes(clock);
    FakeKeyEventTap tap;
    const bool fn = state.range(0) == 0;
    const HotkeyConfig config = fn ? HotkeyConfig::fnKey() : HotkeyConfig::combo(7, 0x40000);
    HotkeyManager manager(fakes.environment(clock, tap), QStringLiteral("bench"), config, !fn);
    const KeyEvent events[] = {
        {KeyEvent::Type::keyDown, 0, 0, false, 1},
        {KeyEvent::Type::keyUp, 0, 0, false, 2},
        {KeyEvent::Type::flagsChanged, 56, 0x20000, false, 3},
        {KeyEvent::Type::keyDown, 7, 0x60000, false, 4},
    };
    const long before = s_allocations.load();
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(manager.handleTapEvent(events[i++ & 3]));
    }
    state.counters["allocations"] = double(s_allocations.load() - before);
}
BENCHMARK(BM_TapDecisionOtherKeys)->Arg(0)->Arg(1)->ArgName("combo");

// Press and release of the shortcut: the decision plus queuing the delivery on the main queue.
void BM_TapDecisionEdges(benchmark::State &state) {
    VirtualClock clock;
    Fakes fakes(clock);
    FakeKeyEventTap tap;
    HotkeyManager manager(fakes.environment(clock, tap), QStringLiteral("bench"),
                          HotkeyConfig::combo(7, 0x40000), true);
    const KeyEvent press{KeyEvent::Type::keyDown, 7, 0x40000, false, 1};
    const KeyEvent release{KeyEvent::Type::keyUp, 7, 0x40000, false, 2};
    for (auto _ : state) {
        benchmark::DoNotOptimize(manager.handleTapEvent(press));
        benchmark::DoNotOptimize(manager.handleTapEvent(release));
        clock.runPending();
    }
}
BENCHMARK(BM_TapDecisionEdges);

// From a key sent to the X server (XTest) to the press callback on the main thread.
void BM_XEventToCallback(benchmark::State &state) {
    SystemClock clock(QCoreApplication::instance());
    Fakes fakes(clock);
    X11Connection connection;
    X11EventTap eventTap(connection, fakes.suite);
    X11AccessibilityTrust trust(connection);
    QtLocalKeyMonitor localMonitor{fakes.suite};
    HotkeyManager manager({fakes.suite, clock, eventTap, localMonitor, trust, fakes.diagnostics.log},
                          QStringLiteral("bench"), HotkeyConfig::fnKey(), false);
    manager.startEventTap();
    xcb_connection_t *sender = xcb_connect(nullptr, nullptr);
    if (!manager.isEnabled() || xcb_connection_has_error(sender)) {
        xcb_disconnect(sender);
        state.SkipWithError("needs an X server with XInput 2 and XTest (DISPLAY)");
        return;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(sender)).data->root;
    bool down = false;
    manager.setOnPress([&] { down = true; });
    manager.setOnRelease([&] { down = false; });
    constexpr quint8 controlR = 105;
    auto sendAndWait = [&](bool press) {
        xcb_test_fake_input(sender, press ? XCB_KEY_PRESS : XCB_KEY_RELEASE, controlR, XCB_CURRENT_TIME, root,
                            0, 0, 0);
        xcb_flush(sender);
        QElapsedTimer timer;
        timer.start();
        while (down != press && timer.elapsed() < 2000)
            QCoreApplication::processEvents(QEventLoop::AllEvents);
        return timer.nsecsElapsed();
    };

    std::vector<double> samples;
    for (auto _ : state) {
        const qint64 ns = sendAndWait(true);
        state.SetIterationTime(double(ns) / 1e9);
        samples.push_back(double(ns) / 1e3);
        state.PauseTiming();
        sendAndWait(false);
        state.ResumeTiming();
    }
    std::sort(samples.begin(), samples.end());
    state.counters["median_us"] = samples.empty() ? 0.0 : samples[samples.size() / 2];
    state.counters["p99_us"] = samples.empty() ? 0.0 : samples[samples.size() * 99 / 100];
    manager.stopEventTap();
    xcb_disconnect(sender);
}
BENCHMARK(BM_XEventToCallback)->UseManualTime()->Iterations(500);

} // namespace

void *operator new(std::size_t size) {
    s_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void *pointer = std::malloc(size ? size : 1))
        return pointer;
    throw std::bad_alloc();
}

void operator delete(void *pointer) noexcept {
    std::free(pointer);
}

void operator delete(void *pointer, std::size_t) noexcept {
    std::free(pointer);
}

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

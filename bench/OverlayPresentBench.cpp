// SPDX-License-Identifier: MIT
// Time from showPreparing to the overlay card mapped and painted, after prepareOverlay built it; the goal
// is under 16 ms. Needs an X server (DISPLAY) with a window manager, as in the test session.
#include "DiagnosticsLogOverFakes.h"
#include "overlay/OverlayController.h"
#include "overlay/views/OverlayPanelWindow.h"
#include "platform/FloatingWindows.h"
#include "platform/MotionPreference.h"
#include "platform/SystemClock.h"
#include "platform/linux/X11Connection.h"
#include "platform/linux/X11FloatingWindows.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QWindow>
#include <benchmark/benchmark.h>

namespace {

struct StillMotion final : MotionPreference {
    bool reduceMotion() const override { return false; }
};

QApplication *application = nullptr;

void settle(int ms) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

void BM_ShowPreparing(benchmark::State &state) {
    X11Connection connection;
    X11FloatingWindows floating(connection);
    SystemClock clock(application);
    QTemporaryDir folder;
    DiagnosticsLogOverFakes diagnostics(clock, folder.path());
    StillMotion motion;
    OverlayModel model;
    OverlayPanelWindow *panel = nullptr;
    OverlayController controller(model, clock, diagnostics.log, [&](OverlayModel &m) {
        auto made = std::make_unique<OverlayPanelWindow>(m, clock, motion, floating);
        panel = made.get();
        return made;
    });
    controller.prepareOverlay();
    for (auto _ : state) {
        controller.showPreparing(SharedConfig::DictationMode::raw);
        if (!panel->windowHandle()->isExposed())
            state.SkipWithError("the card was not on screen when showPreparing returned");
        state.PauseTiming();
        controller.hideOverlay();
        settle(50);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ShowPreparing)->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    application = &app;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

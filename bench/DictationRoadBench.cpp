// SPDX-License-Identifier: MIT
// Latency and footprint of the whole dictation road on the application's composition root, under the test
// session (run as scripts/lib/test-session build/default/bench/bench_dictation_road [rounds]):
// - press → overlay mapped: the hold-to-talk key pressed on the server's keyboard until the overlay
//   window is exposed;
// - press → first audio frame at the speech service's stand-in, with the credential cached by the prewarm
//   and the microphone already playing;
// - release → paste at the target without the provider's own finishing time: release until the end of the
//   stream reaches the service, plus the service's final answer until the text is in the GTK field;
// - resident memory and CPU time while idle after sign-in.
#include "AppComposition.h"
#include "AppState.h"
#include "CompositionRig.h"
#include "DesktopTools.h"
#include "DiagnosticsLog.h"
#include "DictationController.h"
#include "GtkTextWindow.h"
#include "OtherXClient.h"
#include "OverlayPanelWindow.h"
#include "TestEnvironment.h"
#include "Wait.h"
#include "Workspace.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QWindow>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <sys/resource.h>

namespace {

using SteadyClock = std::chrono::steady_clock;

constexpr quint8 x11ControlR = 105;
const QString sentence = QStringLiteral("Quillora turns speech into text.");

double msBetween(SteadyClock::time_point from, SteadyClock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// Records when the watched window was last exposed.
class ExposeWatch final : public QObject {
public:
    std::optional<SteadyClock::time_point> exposedAt;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() == QEvent::Expose && static_cast<QWindow *>(watched)->isExposed() && !exposedAt)
            exposedAt = SteadyClock::now();
        return false;
    }
};

struct Figures {
    QList<double> pressToMapped;
    QList<double> pressToAudio;
    QList<double> releaseToEndOfStream;
    QList<double> finalToKeysPosted;
    QList<double> finalToKeysAtTarget;
    QList<double> finalToText;
};

void report(const char *name, QList<double> values) {
    if (values.isEmpty()) {
        std::printf("%-44s no samples\n", name);
        return;
    }
    std::sort(values.begin(), values.end());
    std::printf("%-44s median %8.2f ms   min %8.2f   max %8.2f   (n=%lld)\n", name, values[values.size() / 2],
                values.first(), values.last(), static_cast<long long>(values.size()));
}

qint64 residentKiB() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    return -1;
}

double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Idle: the event loop runs, the poll and the session monitor do their rounds, nobody dictates.
void measureIdle(double seconds) {
    const double cpuBefore = cpuSeconds();
    QElapsedTimer wall;
    wall.start();
    waitUntil([] { return false; }, seconds);
    const double cpu = cpuSeconds() - cpuBefore;
    std::printf("idle after sign-in: resident %lld KiB (%.1f MB), CPU %.3f s in %.1f s (%.2f %%)\n",
                static_cast<long long>(residentKiB()), double(residentKiB()) / 1024.0, cpu,
                double(wall.elapsed()) / 1000.0, 100.0 * cpu / (double(wall.elapsed()) / 1000.0));
}

// When the diagnostics log last recorded `event`, in seconds of uptime.
std::optional<double> lastRecordUptime(CompositionRig &rig, const char *event) {
    DiagnosticsLog &log = rig.app().diagnostics();
    log.waitUntilIdle();
    std::optional<double> uptime;
    for (const QByteArray &line : desktop::readFile(log.filePath()).split('\n')) {
        const QJsonObject record = QJsonDocument::fromJson(line).object();
        if (record.value(u"event").toString() == QLatin1String(event))
            uptime = record.value(u"uptime").toDouble();
    }
    return uptime;
}

bool dictateOnce(CompositionRig &rig, OtherXClient &keyboard, GtkTextWindow &target, Figures &figures) {
    DictationController &dictation = rig.state().dictation();
    OverlayPanelWindow *panel = rig.app().overlayPanel();
    if (!panel || !panel->windowHandle())
        return false;
    ExposeWatch watch;
    panel->windowHandle()->installEventFilter(&watch);
    const qsizetype streams = rig.streams();
    const qsizetype frames = rig.speech.frames().size();
    const QString before = target.text();

    const auto player = rig.startSpeaking();
    // The microphone gives nothing before sound plays: let the player get going first.
    waitUntil([] { return false; }, 0.3);
    const SteadyClock::time_point pressed = SteadyClock::now();
    keyboard.key(x11ControlR, true);
    const bool started = waitUntil(
        [&] {
            for (qsizetype i = frames; i < rig.speech.frames().size(); ++i)
                if (rig.speech.frames()[i].binary)
                    return watch.exposedAt.has_value();
            return false;
        },
        20);
    panel->windowHandle()->removeEventFilter(&watch);
    if (!started || rig.streams() != streams + 1)
        return false;
    figures.pressToMapped.append(msBetween(pressed, *watch.exposedAt));
    for (qsizetype i = frames; i < rig.speech.frames().size(); ++i) {
        if (rig.speech.frames()[i].binary) {
            figures.pressToAudio.append(msBetween(pressed, rig.speech.frames()[i].receivedAt));
            break;
        }
    }
    waitUntil([&] { return player->state() == QProcess::NotRunning; }, 30);
    rig.recognise(sentence);
    if (!waitUntil([&] { return dictation.liveText() == sentence; }, 10))
        return false;

    const qsizetype framesBeforeRelease = rig.speech.frames().size();
    const SteadyClock::time_point released = SteadyClock::now();
    keyboard.key(x11ControlR, false);
    if (!rig.finish(sentence))
        return false;
    const SteadyClock::time_point answered = SteadyClock::now();
    for (qsizetype i = framesBeforeRelease; i < rig.speech.frames().size(); ++i) {
        const WebSocketStandIn::Frame &frame = rig.speech.frames()[i];
        if (!frame.binary && frame.data.isEmpty()) {
            figures.releaseToEndOfStream.append(msBetween(released, frame.receivedAt));
            break;
        }
    }
    if (!waitUntil([&] { return target.text() == before + sentence; }, 10))
        return false;
    figures.finalToText.append(msBetween(answered, SteadyClock::now()));
    // The diagnostics log's uptime is the steady clock's (CLOCK_MONOTONIC).
    const double answeredUptime = std::chrono::duration<double>(answered.time_since_epoch()).count();
    if (const auto posted = lastRecordUptime(rig, "paste_keys_posted"))
        figures.finalToKeysPosted.append((*posted - answeredUptime) * 1000.0);
    if (const auto observed = lastRecordUptime(rig, "paste_shortcut_observed_at_target"))
        figures.finalToKeysAtTarget.append((*observed - answeredUptime) * 1000.0);
    // The clipboard comes back a second after the paste; the next round starts after that.
    return waitUntil([&] { return !dictation.isBusy(); }, 10) &&
           waitUntil([] { return desktop::clipboard(QStringLiteral("UTF8_STRING")) == "bench"; }, 10);
}

int runBench(int rounds) {
    CompositionRig rig;
    const QString missing = rig.start();
    if (!missing.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(missing));
        return 1;
    }
    if (!rig.signIn(QStringLiteral("bench"))) {
        std::fprintf(stderr, "sign-in failed\n");
        return 1;
    }
    rig.state().setQuilloraEnabled(false);
    measureIdle(15);

    GtkTextWindow target(QStringLiteral("Bench target"));
    Workspace &workspace = rig.app().workspace();
    if (!waitUntil([&] { return target.isShown(); }, 20) || !waitUntil([&] {
            const auto front = workspace.frontmostApplication();
            if (front && front->processId == target.application().processId)
                return true;
            workspace.activate(target.application());
            return false;
        })) {
        std::fprintf(stderr, "the target window did not come up\n");
        return 1;
    }
    if (!desktop::ownClipboard(QStringLiteral("UTF8_STRING"), "bench"))
        return 1;
    OtherXClient keyboard;
    if (!keyboard.hasKeyboard())
        return 1;
    Figures figures;
    for (int round = 0; round < rounds; ++round) {
        if (!dictateOnce(rig, keyboard, target, figures)) {
            std::fprintf(stderr, "round %d failed\n", round);
            return 1;
        }
    }
    report("press -> overlay mapped", figures.pressToMapped);
    report("press -> first audio frame at the service", figures.pressToAudio);
    report("release -> end of stream at the service", figures.releaseToEndOfStream);
    report("final answer -> paste keys posted", figures.finalToKeysPosted);
    report("final answer -> paste keys at the target", figures.finalToKeysAtTarget);
    report("final answer -> text in the target field", figures.finalToText);
    QList<double> releaseToPaste;
    for (qsizetype i = 0;
         i < std::min(figures.releaseToEndOfStream.size(), figures.finalToKeysAtTarget.size()); ++i)
        releaseToPaste.append(figures.releaseToEndOfStream[i] + figures.finalToKeysAtTarget[i]);
    report("release -> paste at the target (without the provider)", releaseToPaste);
    return 0;
}

} // namespace

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", "xcb");
    TestEnvironment::isolateHome();
    QApplication application(argc, argv);
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 10;
    return runBench(rounds);
}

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
// The virtual microphone is a null sink's monitor, which renders in two-second blocks while nothing asks
// for less; a silent low-latency stream keeps it ticking like a sound card, so that press → first audio
// frame measures the application and not the stand-in device. All figures are printed as one table.
#include "CompositionRig.h"
#include "DesktopTools.h"
#include "GtkTextWindow.h"
#include "OtherXClient.h"
#include "TestEnvironment.h"
#include "Wait.h"
#include "app/AppState.h"
#include "diagnostics/DiagnosticsLog.h"
#include "dictation/DictationController.h"
#include "main/AppComposition.h"
#include "overlay/views/OverlayPanelWindow.h"
#include "platform/Workspace.h"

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
    QList<double> pressToKeyReceived;
    QList<double> pressToMapped;
    QList<double> pressToPresented;
    QList<double> mappedToPresented;
    QList<double> pressToMicrophoneRequested;
    QList<double> pressToConfiguration;
    QList<double> pressToAudio;
    QList<double> releaseToEndOfStream;
    QList<double> finalToPasteRequested;
    QList<double> pasteRequestedToScheduled;
    QList<double> pasteRequestedToKeysPosted;
    QList<double> finalToKeysPosted;
    QList<double> finalToKeysAtTarget;
    QList<double> finalToText;
    QList<double> releaseToPaste;
};

struct Idle {
    double residentMB = 0;
    double cpuPercent = 0;
    double seconds = 0;
};

void row(const char *name, QList<double> values, const char *target = "") {
    if (values.isEmpty()) {
        std::printf("| %-48s | %8s | %8s | %8s | %3s | %-22s |\n", name, "-", "-", "-", "0", target);
        return;
    }
    std::sort(values.begin(), values.end());
    std::printf("| %-48s | %8.1f | %8.1f | %8.1f | %3lld | %-22s |\n", name, values[values.size() / 2],
                values.first(), values.last(), static_cast<long long>(values.size()), target);
}

void printTable(const Figures &figures, const Idle &idle) {
    std::printf("\n| %-48s | %8s | %8s | %8s | %3s | %-22s |\n", "figure (ms)", "median", "min", "max", "n",
                "target");
    std::printf("|%s|%s|%s|%s|%s|%s|\n", QByteArray(50, '-').constData(), QByteArray(10, '-').constData(),
                QByteArray(10, '-').constData(), QByteArray(10, '-').constData(),
                QByteArray(5, '-').constData(), QByteArray(24, '-').constData());
    row("press -> key event at the application", figures.pressToKeyReceived);
    row("press -> overlay mapped", figures.pressToMapped, "<= 16");
    row("press -> overlay presented (first frame painted)", figures.pressToPresented);
    row("overlay mapped -> overlay presented", figures.mappedToPresented);
    row("press -> microphone start requested", figures.pressToMicrophoneRequested);
    row("press -> configuration frame at the service", figures.pressToConfiguration);
    row("press -> first audio frame at the service", figures.pressToAudio, "<= 50");
    row("release -> end of stream at the service", figures.releaseToEndOfStream);
    row("final answer -> paste requested", figures.finalToPasteRequested);
    row("paste requested -> activation requested", figures.pasteRequestedToScheduled);
    row("paste requested -> paste keys posted", figures.pasteRequestedToKeysPosted, "150 (the paste delay)");
    row("final answer -> paste keys posted", figures.finalToKeysPosted);
    row("final answer -> paste keys at the target", figures.finalToKeysAtTarget);
    row("final answer -> text in the target field", figures.finalToText);
    row("release -> paste at the target (no provider)", figures.releaseToPaste, "<= 155");
    std::printf("\nidle after sign-in (%.0f s): resident %.1f MB (target <= 60 MB), CPU %.2f %%\n",
                idle.seconds, idle.residentMB, idle.cpuPercent);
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
Idle measureIdle(double seconds) {
    const double cpuBefore = cpuSeconds();
    QElapsedTimer wall;
    wall.start();
    waitUntil([] { return false; }, seconds);
    const double cpu = cpuSeconds() - cpuBefore;
    const double elapsed = double(wall.elapsed()) / 1000.0;
    return {double(residentKiB()) / 1024.0, 100.0 * cpu / elapsed, elapsed};
}

// Silence played with a short latency for as long as it lives.
class MicrophoneTicking final {
public:
    MicrophoneTicking() {
        m_silence.start(
            QStringLiteral("pacat"),
            {QStringLiteral("--playback"), QStringLiteral("--latency-msec=10"), QStringLiteral("/dev/zero")});
    }
    ~MicrophoneTicking() {
        m_silence.kill();
        m_silence.waitForFinished();
    }
    Q_DISABLE_COPY_MOVE(MicrophoneTicking)

private:
    QProcess m_silence;
};

// The diagnostics log's last record of `event`.
std::optional<QJsonObject> lastRecord(CompositionRig &rig, const char *event) {
    DiagnosticsLog &log = rig.app().diagnostics();
    log.waitUntilIdle();
    std::optional<QJsonObject> last;
    for (const QByteArray &line : desktop::readFile(log.filePath()).split('\n')) {
        const QJsonObject record = QJsonDocument::fromJson(line).object();
        if (record.value(u"event").toString() == QLatin1String(event))
            last = record;
    }
    return last;
}

// Milliseconds from `from` (steady clock) to the record's uptime: the log's uptime is the steady
// clock's (CLOCK_MONOTONIC).
std::optional<double> msToRecord(CompositionRig &rig, const char *event, SteadyClock::time_point from) {
    const std::optional<QJsonObject> record = lastRecord(rig, event);
    if (!record)
        return std::nullopt;
    const double fromUptime = std::chrono::duration<double>(from.time_since_epoch()).count();
    return (record->value(u"uptime").toDouble() - fromUptime) * 1000.0;
}

void appendIf(QList<double> &figures, std::optional<double> value) {
    if (value)
        figures.append(*value);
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
    // The tap's own clock reading when the key event reached the application.
    if (const std::optional<QJsonObject> delivered = lastRecord(rig, "hotkey_delivered")) {
        const double pressedUptime = std::chrono::duration<double>(pressed.time_since_epoch()).count();
        figures.pressToKeyReceived.append(
            (delivered->value(u"metadata").toObject().value(u"received_uptime").toString().toDouble() -
             pressedUptime) *
            1000.0);
    }
    if (const std::optional<double> presented = msToRecord(rig, "overlay_presented", pressed)) {
        figures.pressToPresented.append(*presented);
        figures.mappedToPresented.append(*presented - figures.pressToMapped.last());
    }
    appendIf(figures.pressToMicrophoneRequested, msToRecord(rig, "microphone_start_requested", pressed));
    // The configuration goes out as soon as the socket is open, the audio only from then on.
    if (frames < rig.speech.frames().size() && !rig.speech.frames()[frames].binary)
        figures.pressToConfiguration.append(msBetween(pressed, rig.speech.frames()[frames].receivedAt));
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
    const std::optional<double> requested = msToRecord(rig, "paste_requested", answered);
    const std::optional<double> posted = msToRecord(rig, "paste_keys_posted", answered);
    appendIf(figures.finalToPasteRequested, requested);
    appendIf(figures.finalToKeysPosted, posted);
    if (requested && posted)
        figures.pasteRequestedToKeysPosted.append(*posted - *requested);
    // The last record before the 0.15-second wait is scheduled.
    if (const std::optional<double> activation = msToRecord(rig, "activation_requested", answered);
        requested && activation)
        figures.pasteRequestedToScheduled.append(*activation - *requested);
    const std::optional<double> atTarget = msToRecord(rig, "paste_shortcut_observed_at_target", answered);
    appendIf(figures.finalToKeysAtTarget, atTarget);
    if (atTarget && !figures.releaseToEndOfStream.isEmpty())
        figures.releaseToPaste.append(figures.releaseToEndOfStream.last() + *atTarget);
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
    const Idle idle = measureIdle(15);
    const MicrophoneTicking ticking;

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
    printTable(figures, idle);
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

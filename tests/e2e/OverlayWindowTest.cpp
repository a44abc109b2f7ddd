// SPDX-License-Identifier: MIT
// The overlay panel under a real window manager, in front of a real GTK window that has the focus.
#include "DesktopTools.h"
#include "DiagnosticsLogOverFakes.h"
#include "FakeMotionPreference.h"
#include "TestEnvironment.h"
#include "Wait.h"
#include "overlay/OverlayController.h"
#include "overlay/views/ModeNoticeView.h"
#include "overlay/views/OverlayCardView.h"
#include "overlay/views/OverlayPanelWindow.h"
#include "overlay/views/TranscriptEditor.h"
#include "platform/SystemClock.h"
#include "platform/linux/X11Connection.h"
#include "platform/linux/X11FloatingWindows.h"

#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QScreen>
#include <QWindow>
#include <gtest/gtest.h>

namespace {

using Mode = SharedConfig::DictationMode;

QString run(const QString &program, const QStringList &arguments) {
    return QString::fromUtf8(desktop::run(program, arguments));
}

QString hex(quint64 window) {
    return QStringLiteral("0x") + QString::number(window, 16);
}

class OverlayWindowTest : public ::testing::Test {
protected:
    X11Connection connection;
    X11FloatingWindows floating{connection};
    // Delays end with the case that asked for them, never in the next one.
    QObject context;
    SystemClock clock{&context};
    DiagnosticsLogOverFakes diagnostics{clock, TestEnvironment::home() + QStringLiteral("/logs")};
    FakeMotionPreference motion;
    OverlayModel model;
    OverlayPanelWindow *panel = nullptr;
    OverlayController controller{model, clock, diagnostics.log, [this](OverlayModel &m) {
                                     auto made =
                                         std::make_unique<OverlayPanelWindow>(m, clock, motion, floating);
                                     panel = made.get();
                                     return made;
                                 }};
    QProcess target;
    QString report = TestEnvironment::home() + QStringLiteral("/target.json");
    quint64 targetWindow = 0;

    void SetUp() override {
        ASSERT_TRUE(connection.ensureConnected())
            << "run through scripts/test (needs the test session's X server)";
        target.start(QStringLiteral("/usr/bin/python3"),
                     {QStringLiteral(QUILLORA_TEST_SUPPORT_DIR "/gtk-focus-window"),
                      QStringLiteral("--title"), QStringLiteral("Overlay target"), QStringLiteral("--report"),
                      report});
        ASSERT_TRUE(waitUntil([&] { return targetState().value(QStringLiteral("mapped")).toBool(); }, 20));
        ASSERT_TRUE(waitUntil(
            [&] {
                targetWindow = floating.activeWindow();
                return targetWindow != 0 &&
                       run(QStringLiteral("xprop"),
                           {QStringLiteral("-id"), hex(targetWindow), QStringLiteral("WM_NAME")})
                           .contains(QStringLiteral("Overlay target"));
            },
            10));
    }

    void TearDown() override {
        target.terminate();
        target.waitForFinished(5000);
    }

    QJsonObject targetState() {
        QFile file(report);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QJsonDocument::fromJson(file.readAll()).object();
    }

    QString properties(const char *names) {
        QStringList arguments{QStringLiteral("-id"), hex(panel->winId())};
        arguments += QString::fromLatin1(names).split(QLatin1Char(' '));
        return run(QStringLiteral("xprop"), arguments);
    }

    QRect mappedGeometry() { return geometryOf(panel->winId()); }

    // Where the controller puts the card: centred, 88 pixels above the bottom of the available area.
    QRect cardGeometry() const {
        const QRect area = *panel->availableScreenArea();
        return QRect(area.x() + area.width() / 2 - 232, area.y() + area.height() - 88 - 220, 464, 220);
    }

    static QRect geometryOf(quint64 window) {
        const QString info = run(QStringLiteral("xwininfo"), {QStringLiteral("-id"), hex(window)});
        const auto number = [&](const QString &label) {
            const qsizetype at = info.indexOf(label);
            return at < 0 ? -1
                          : info.mid(at + label.size()).section(QLatin1Char('\n'), 0, 0).trimmed().toInt();
        };
        if (!info.contains(QStringLiteral("IsViewable")))
            return {};
        return QRect(number(QStringLiteral("Absolute upper-left X:")),
                     number(QStringLiteral("Absolute upper-left Y:")), number(QStringLiteral("Width:")),
                     number(QStringLiteral("Height:")));
    }

    void clickAt(const QPoint &global) {
        desktop::xdotool({QStringLiteral("mousemove"), QString::number(global.x()),
                          QString::number(global.y()), QStringLiteral("click"), QStringLiteral("1")});
    }
};

} // namespace

TEST_F(OverlayWindowTest, CardFloatsWithoutTakingTheFocus) {
    controller.prepareOverlay();
    controller.showPreparing(Mode::raw);
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->windowHandle()->isExposed());
    const QRect expected = cardGeometry();
    EXPECT_TRUE(waitUntil([&] { return mappedGeometry() == expected; }))
        << "mapped at " << mappedGeometry().x() << "," << mappedGeometry().y();
    const QString hints = properties("WM_HINTS _NET_WM_STATE _NET_WM_DESKTOP");
    EXPECT_TRUE(hints.contains(QStringLiteral("accepts input or input focus: False"))) << hints.toStdString();
    EXPECT_TRUE(hints.contains(QStringLiteral("_NET_WM_STATE_ABOVE"))) << hints.toStdString();
    EXPECT_TRUE(hints.contains(QStringLiteral("_NET_WM_STATE_SKIP_TASKBAR"))) << hints.toStdString();
    EXPECT_EQ(floating.activeWindow(), targetWindow);

    controller.showListening(Mode::raw, false);
    desktop::xdotool(
        {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("30"), QStringLiteral("abc")});
    EXPECT_TRUE(waitUntil(
        [&] { return targetState().value(QStringLiteral("text")).toString() == QStringLiteral("abc"); }));
    EXPECT_EQ(floating.activeWindow(), targetWindow);
    EXPECT_TRUE(model.text().isEmpty());
}

TEST_F(OverlayWindowTest, ModeNoticeLetsClicksThroughAndGoes) {
    // Put the target's field where the notice's centre will be.
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    const QPoint centre(area.x() + area.width() / 2, area.y() + area.height() - 88 - 116 / 2);
    desktop::xdotool({QStringLiteral("windowmove"), QString::number(targetWindow),
                      QString::number(centre.x() - 200), QString::number(centre.y() - 30)});
    ASSERT_TRUE(waitUntil(
        [&] { return QRect(geometryOf(targetWindow).topLeft(), QSize(400, 40)).contains(centre); }));

    controller.showModeChanged(true);
    ASSERT_NE(panel, nullptr);
    const auto noticeGeometry = [&] { return geometryOf(panel->notice().winId()); };
    ASSERT_TRUE(waitUntil([&] { return noticeGeometry().isValid(); }));
    EXPECT_EQ(noticeGeometry(), QRect(centre - QPoint(164, 58), QSize(328, 116)));
    const int presses = targetState().value(QStringLiteral("presses")).toInt();
    clickAt(centre);
    // The notice was still up when the click went through it.
    EXPECT_TRUE(panel->isVisible());
    EXPECT_TRUE(waitUntil([&] { return targetState().value(QStringLiteral("presses")).toInt() > presses; }));
    EXPECT_TRUE(waitUntil([&] { return !panel->isVisible() && !noticeGeometry().isValid(); }, 3));
}

TEST_F(OverlayWindowTest, ClickIntoTheEditorTypesThereAndGivesTheFocusBack) {
    controller.showListening(Mode::raw, false);
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(waitUntil([&] { return mappedGeometry() == cardGeometry(); }));
    TranscriptEditor &editor = panel->card().editor();
    // Placed from where the server has the card: right after the window manager takes a new window into
    // its frame, the toolkit may believe it at the origin for a while, and a click there hits the desktop.
    clickAt(cardGeometry().topLeft() + editor.mapTo(panel, editor.rect().center()));
    ASSERT_TRUE(waitUntil([&] { return floating.activeWindow() == panel->winId() && model.isEditing(); }));
    desktop::xdotool(
        {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("30"), QStringLiteral("hi")});
    EXPECT_TRUE(waitUntil([&] { return model.text() == QStringLiteral("hi"); }));
    EXPECT_TRUE(targetState().value(QStringLiteral("text")).toString().isEmpty());

    controller.endOverlayEditing();
    EXPECT_TRUE(waitUntil([&] { return floating.activeWindow() == targetWindow; }));
    EXPECT_TRUE(panel->isVisible());
    EXPECT_TRUE(properties("WM_HINTS").contains(QStringLiteral("accepts input or input focus: False")));
    desktop::xdotool(
        {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("30"), QStringLiteral("ok")});
    EXPECT_TRUE(waitUntil(
        [&] { return targetState().value(QStringLiteral("text")).toString() == QStringLiteral("ok"); }));
}

// The overlay goes to the screen where the user works: the centre of the focused window.
TEST_F(OverlayWindowTest, FocusPointIsTheFocusedWindowsCentre) {
    const QRect shown = geometryOf(targetWindow);
    EXPECT_EQ(floating.focusPoint(), shown.topLeft() + QPoint(shown.width() / 2, shown.height() / 2));
}

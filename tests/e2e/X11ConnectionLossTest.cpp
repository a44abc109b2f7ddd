// SPDX-License-Identifier: MIT
// A display that is missing or goes away: nothing is armed, nothing crashes, and the next arming
// after the server is back reconnects. Runs against a private Xvfb that the test starts and stops.
#include "DiagnosticsLogOverFakes.h"
#include "FakePrivacySettingsOpener.h"
#include "TestEnvironment.h"
#include "Wait.h"
#include "dictation/HotkeyManager.h"
#include "platform/SystemClock.h"
#include "platform/linux/QtLocalKeyMonitor.h"
#include "platform/linux/X11AccessibilityTrust.h"
#include "platform/linux/X11Connection.h"
#include "platform/linux/X11EventTap.h"
#include "platform/linux/X11Workspace.h"
#include "platform/linux/XkbKeyboardLayout.h"

#include <QCoreApplication>
#include <QProcess>
#include <gtest/gtest.h>

namespace {

// Sets DISPLAY for the test's lifetime.
class DisplayOverride final {
public:
    // An empty argument removes DISPLAY altogether instead of setting it to an empty value, so
    // X11Connection finds no display to open.
    explicit DisplayOverride(const QByteArray &display)
        : m_saved(qgetenv("DISPLAY")) {
        if (display.isEmpty())
            qunsetenv("DISPLAY");
        else
            qputenv("DISPLAY", display);
    }
    // Puts back the value read at construction.
    ~DisplayOverride() { qputenv("DISPLAY", m_saved); }
    Q_DISABLE_COPY_MOVE(DisplayOverride)

private:
    QByteArray m_saved;
};

// Runs its own Xvfb so that killing it affects only this test. display() stays empty until start()
// has succeeded.
class PrivateServer final {
public:
    // Xvfb writes the display number it chose to the given descriptor (1: its standard output).
    bool start() {
        // With -nolisten tcp the server is reachable only through its local socket, and its one
        // screen is 640x480 at 24 bits.
        m_process.start(QStringLiteral("Xvfb"),
                        {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                         QStringLiteral("0"), QStringLiteral("640x480x24"), QStringLiteral("-nolisten"),
                         QStringLiteral("tcp")});
        // If Xvfb cannot be started, for example because it is not installed, no line ever arrives
        // and start reports failure after the wait.
        if (!waitUntil([&] { return m_process.canReadLine(); }, 20))
            return false;
        // Xvfb prints only the number, so a line "5\n" becomes the display name ":5".
        m_display = u':' + QString::fromUtf8(m_process.readLine().trimmed());
        return true;
    }
    void stop() {
        // Killing and then waiting means the server is gone before stop returns. stop can run
        // twice, once from a test and once from the destructor, and killing a process that is no
        // longer running does nothing.
        m_process.kill();
        m_process.waitForFinished();
    }
    ~PrivateServer() { stop(); }

    const QString &display() const { return m_display; }

private:
    QProcess m_process;
    QString m_display;
};

class ConnectionLossTest : public ::testing::Test {
protected:
    // Uses the fn key in listen-only mode and appends every edge to edges, which is how each test
    // sees the press and release order.
    std::unique_ptr<HotkeyManager> makeManager(X11EventTap &eventTap, X11AccessibilityTrust &trust) {
        auto manager = std::make_unique<HotkeyManager>(
            HotkeyManager::Environment{suite, clock, eventTap, localMonitor, trust, diagnostics.log},
            QStringLiteral("macPolishedHotkeyConfig"), HotkeyConfig::fnKey(), false);
        manager->setOnPress([this] { edges.push_back("press"); });
        manager->setOnRelease([this] { edges.push_back("release"); });
        return manager;
    }

    FakeDefaultsStore suite;
    SystemClock clock{QCoreApplication::instance()};
    QtLocalKeyMonitor localMonitor{suite};
    DiagnosticsLogOverFakes diagnostics{clock, TestEnvironment::home() + QStringLiteral("/logs")};
    std::vector<std::string> edges;
};

} // namespace

TEST_F(ConnectionLossTest, NoDisplayMeansNotTrustedAndNothingArmed) {
    // Declared first so every X object below is built without a display, and destroyed last, after
    // all of them.
    DisplayOverride noDisplay{QByteArray()};
    X11Connection connection;
    X11EventTap eventTap{connection, suite};
    X11AccessibilityTrust trust{connection};
    FakePrivacySettingsOpener privacySettings;
    X11Workspace x11Workspace{connection, privacySettings};
    XkbKeyboardLayout layout{connection, suite};
    auto manager = makeManager(eventTap, trust);

    // Without a connection every query has to answer with nothing rather than crash: not trusted,
    // no arming, no frontmost window, no activation and no key character.
    EXPECT_FALSE(trust.isTrusted(false));
    manager->startEventTap();
    EXPECT_FALSE(manager->isEnabled());
    EXPECT_FALSE(x11Workspace.frontmostApplication());
    EXPECT_FALSE(x11Workspace.activate({1, std::nullopt, QString()}));
    EXPECT_FALSE(layout.character(0));
}

TEST_F(ConnectionLossTest, LostServerDisarmsWithReleaseAndNextArmingReconnects) {
    PrivateServer server;
    ASSERT_TRUE(server.start());
    // The display number is known only after start(), so DISPLAY can be overridden only here.
    // Everything built afterwards, including the xdotool runs, talks to the private server.
    DisplayOverride display{server.display().toUtf8()};
    X11Connection connection;
    X11EventTap eventTap{connection, suite};
    X11AccessibilityTrust trust{connection};
    auto manager = makeManager(eventTap, trust);
    // The prompt variant may switch desktop accessibility on, which the trust check needs before
    // arming can succeed.
    ASSERT_TRUE(waitUntil([&] { return trust.isTrusted(true); }));

    manager->startEventTap();
    ASSERT_TRUE(manager->isEnabled());
    QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("keydown"), QStringLiteral("Control_R")});
    ASSERT_TRUE(waitUntil([&] { return manager->isHotkeyDown(); }));

    server.stop();
    // Losing the server while the key is down must still end with a release edge. Exactly two
    // edges means no extra press and no missing release.
    EXPECT_TRUE(waitUntil([&] { return !manager->isEnabled() && edges.size() == 2; }));
    EXPECT_EQ(edges, (std::vector<std::string>{"press", "release"}));
    EXPECT_FALSE(manager->isHotkeyDown());
    // Arming while the server is down has to fail quietly and leave the manager disarmed.
    manager->startEventTap();
    EXPECT_FALSE(manager->isEnabled());

    // The server comes back under a number of its own: the one it had is free for any other test's server
    // the moment it goes.
    PrivateServer restarted;
    ASSERT_TRUE(restarted.start());
    DisplayOverride restartedDisplay{restarted.display().toUtf8()};
    // Arming is retried on every poll because the restarted server may not accept connections at
    // first. DISPLAY now names its new number, and the connection has to reopen from that.
    EXPECT_TRUE(waitUntil(
        [&] {
            manager->startEventTap();
            return manager->isEnabled();
        },
        20));
    edges.clear();
    // A key tap, press and release, must reach the reconnected manager as both edges.
    QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Control_R")});
    EXPECT_TRUE(waitUntil([&] { return edges.size() == 2; }));
}

// SPDX-License-Identifier: MIT
// The hotkeys and the X11 backends against the real X server of the test session (Xvfb + openbox).
#include "DesktopTools.h"
#include "DiagnosticsLogOverFakes.h"
#include "FakePrivacySettingsOpener.h"
#include "OtherXClient.h"
#include "TestEnvironment.h"
#include "Wait.h"
#include "XevWindow.h"
#include "dictation/HotkeyManager.h"
#include "dictation/HotkeyTexts.h"
#include "platform/SuiteKeys.h"
#include "platform/SystemClock.h"
#include "platform/linux/QtLocalKeyMonitor.h"
#include "platform/linux/X11AccessibilityTrust.h"
#include "platform/linux/X11Connection.h"
#include "platform/linux/X11EventTap.h"
#include "platform/linux/X11InputState.h"
#include "platform/linux/X11Workspace.h"
#include "platform/linux/XkbKeyboardLayout.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QProcess>
#include <QTimer>
#include <X11/X.h>
#include <algorithm>
#include <csignal>
#include <gtest/gtest.h>
#include <vector>

namespace {

using desktop::xdotool;

// The x11 constants are X server keycodes, as taken by OtherXClient and XevWindow. The mac
// constants are the codes in KeyEvent and HotkeyConfig, as settle() compares event.keyCode with
// macF12.
constexpr quint8 x11KeyX = 53;
constexpr quint8 x11KeyA = 38;
constexpr quint8 x11KeyT = 28;
constexpr quint8 x11ControlR = 105;
constexpr quint8 x11ControlL = 37;
constexpr quint8 x11Level3Shift = 92;
constexpr quint8 x11NumLock = 77;
// Rows of the X11 modifier map: Shift is 0, Lock 1, Control 2, Mod1 3, Mod2 4 and Mod3 5.
constexpr int mod2Index = 4;
constexpr int mod3Index = 5;
constexpr quint16 macF12 = 111;
constexpr quint16 macT = 17;

bool setxkbmap(const QString &layout) {
    bool succeeded = false;
    // Only reports whether the command ran successfully. The server applies the new layout on its
    // own time, so callers wait for the key names to change.
    desktop::run(QStringLiteral("setxkbmap"), {layout}, &succeeded);
    return succeeded;
}

class X11HotkeysTest : public ::testing::Test {
protected:
    // The probe tap is created before any manager so that it records every event. The trust wait's
    // result is not checked here; tests that need trust assert it themselves.
    X11HotkeysTest() {
        watch();
        // Trust follows desktop accessibility, which the prompt switches on.
        waitUntil([this] { return trust.isTrusted(true); });
    }

    // A tap of its own that records every event.
    void watch() {
        KeyEventTap::Options options;
        // Always passes, so the probe only watches and never swallows a key from the manager or
        // the window.
        options.handler = [this](const KeyEvent &event) {
            seen.push_back(event);
            return TapDecision::pass;
        };
        // The tap lives as long as probe; resetting probe removes it.
        probe = eventTap.createTap(std::move(options));
        probe->setEnabled(true);
    }

    // With consumes set, the combo is kept from the focused window, as the consumed-combo tests
    // check. Every manager reports into edges.
    std::unique_ptr<HotkeyManager> makeManager(HotkeyConfig config, bool consumes) {
        auto manager = std::make_unique<HotkeyManager>(
            HotkeyManager::Environment{suite, clock, eventTap, localMonitor, trust, diagnostics.log},
            QStringLiteral("macModeSwitchHotkeyConfig"), config, consumes);
        manager->setOnPress([this] { edges.push_back("press"); });
        manager->setOnRelease([this] { edges.push_back("release"); });
        return manager;
    }

    // X delivers in order: once the probe has seen F12 go up, every earlier key has been handled.
    bool settle() {
        // Cleared first so an F12 release left over from an earlier settle cannot end this one
        // early.
        seen.clear();
        if (!xdotool({QStringLiteral("key"), QStringLiteral("F12")}))
            return false;
        return waitUntil([this] {
            for (const KeyEvent &event : seen) {
                // Only F12's release counts, because it is the last event xdotool sends for the
                // tap.
                if (event.keyCode == macF12 && event.type == KeyEvent::Type::keyUp)
                    return true;
            }
            return false;
        });
    }

    bool focus(XevWindow &window) {
        // Activation is retried on every poll because the window manager may not have mapped or
        // focused the window yet. Success needs both the frontmost process and real keyboard
        // focus.
        return waitUntil([&] {
            workspace.activate(window.application());
            const auto front = workspace.frontmostApplication();
            return front && front->processId == window.application().processId && window.hasFocus();
        });
    }

    X11Connection connection;
    FakeDefaultsStore suite;
    SystemClock clock{QCoreApplication::instance()};
    X11EventTap eventTap{connection, suite};
    QtLocalKeyMonitor localMonitor{suite};
    X11AccessibilityTrust trust{connection};
    FakePrivacySettingsOpener privacySettings;
    X11Workspace workspace{connection, privacySettings};
    DiagnosticsLogOverFakes diagnostics{clock, TestEnvironment::home() + QStringLiteral("/logs")};
    std::unique_ptr<KeyEventTap::Tap> probe;
    std::vector<KeyEvent> seen;
    std::vector<std::string> edges;
};

const std::vector<std::string> pressRelease{"press", "release"};

// A global, because qInstallMessageHandler takes a plain function pointer and cannot take a
// capturing lambda.
QStringList s_messages;

void collectMessages(QtMsgType, const QMessageLogContext &, const QString &message) {
    s_messages.append(message);
}

} // namespace

TEST_F(X11HotkeysTest, FnKeyGivesOnePressAndOneRelease) {
    // Asserted here because the fixture's trust wait is not checked.
    ASSERT_TRUE(trust.isTrusted(false));
    auto manager = makeManager(HotkeyConfig::fnKey(), false);
    manager->startEventTap();
    ASSERT_TRUE(manager->isEnabled());

    OtherXClient keyboard;
    ASSERT_TRUE(keyboard.hasKeyboard());
    // Right Control arrives once through XTest via xdotool and once from the server's own keyboard
    // device. Both paths must give the same edges.
    const std::pair<const char *, std::function<void(bool)>> typists[] = {
        {"xdotool",
         [](bool press) {
             xdotool(
                 {press ? QStringLiteral("keydown") : QStringLiteral("keyup"), QStringLiteral("Control_R")});
         }},
        {"server keyboard", [&](bool press) { keyboard.key(x11ControlR, press); }},
    };
    for (const auto &[name, type] : typists) {
        SCOPED_TRACE(name);
        edges.clear();
        type(true);
        // Another key while fn is held changes nothing.
        keyboard.key(x11KeyA, true);
        keyboard.key(x11KeyA, false);
        EXPECT_TRUE(waitUntil([&] { return manager->isHotkeyDown(); }));
        type(false);
        ASSERT_TRUE(settle());
        // Waiting for at least two edges and then comparing for equality also catches a third,
        // unwanted edge.
        EXPECT_TRUE(waitUntil([&] { return edges.size() >= 2; }));
        EXPECT_EQ(edges, pressRelease);
    }
    // Left Control is no fn key; a different keysym setting moves fn elsewhere.
    edges.clear();
    xdotool({QStringLiteral("key"), QStringLiteral("Control_L")});
    ASSERT_TRUE(settle());
    EXPECT_TRUE(edges.empty());
}

TEST_F(X11HotkeysTest, FnKeysymSettingNamesTheKey) {
    struct Case {
        QString setting;
        QString fnKey;
        QString otherKey;
    };
    // A known keysym makes that key the fn key and turns Right Control into an ordinary key. An
    // unknown keysym falls back to Right Control.
    const Case cases[] = {
        {QStringLiteral("Super_R"), QStringLiteral("Super_R"), QStringLiteral("Control_R")},
        {QStringLiteral("NoSuchKeysym"), QStringLiteral("Control_R"), QStringLiteral("Super_R")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.setting.toStdString());
        edges.clear();
        // Written before the manager is made and armed.
        suite.setString(SuiteKeys::fnKeysym, c.setting);
        auto manager = makeManager(HotkeyConfig::fnKey(), false);
        manager->startEventTap();
        // The other key goes first, and settle makes sure it was handled before checking that it
        // raised no edge.
        xdotool({QStringLiteral("key"), c.otherKey});
        ASSERT_TRUE(settle());
        EXPECT_TRUE(edges.empty());
        xdotool({QStringLiteral("key"), c.fnKey});
        EXPECT_TRUE(waitUntil([&] { return edges == pressRelease; }));
    }
}

TEST_F(X11HotkeysTest, ConsumedComboNeverReachesTheFocusedWindow) {
    XevWindow window(QStringLiteral("QuilloraKeyTarget"));
    ASSERT_TRUE(focus(window));
    // The shortcut must be caught with every combination of Num Lock and Caps Lock switched on.
    const std::pair<const char *, QStringList> locks[] = {
        {"no locks", {}},
        {"Num Lock", {QStringLiteral("Num_Lock")}},
        {"Caps Lock", {QStringLiteral("Caps_Lock")}},
        {"both", {QStringLiteral("Num_Lock"), QStringLiteral("Caps_Lock")}},
    };
    auto manager = makeManager(HotkeyConfig::combo(7, ModifierFlag::control), true);
    manager->startEventTap();
    ASSERT_TRUE(manager->isEnabled());
    for (const auto &[name, lockKeys] : locks) {
        SCOPED_TRACE(name);
        edges.clear();
        for (const QString &lock : lockKeys)
            xdotool({QStringLiteral("key"), lock});
        xdotool({QStringLiteral("key"), QStringLiteral("ctrl+x")});
        // X delivers in order, so once "a" has reached the window, any x from the combo would
        // already have arrived.
        xdotool({QStringLiteral("key"), QStringLiteral("a")});
        ASSERT_TRUE(settle());
        EXPECT_TRUE(waitUntil([&] { return window.receivedKeyPress(x11KeyA); }));
        EXPECT_TRUE(waitUntil([&] { return edges == pressRelease; }));
        EXPECT_FALSE(window.receivedKeyPress(x11KeyX));
        // Toggling the same locks again switches them off, so the next case starts with none on.
        for (const QString &lock : lockKeys)
            xdotool({QStringLiteral("key"), lock});
    }
    // With Shift as well it is not the shortcut, and the window gets it; so it does once disarmed.
    edges.clear();
    xdotool({QStringLiteral("key"), QStringLiteral("ctrl+shift+x")});
    // A count of exactly 1 shows that the shifted press was delivered once and not swallowed.
    EXPECT_TRUE(waitUntil([&] { return window.keyPresses(x11KeyX) == 1; }));
    EXPECT_TRUE(edges.empty());
    manager->stopEventTap();
    xdotool({QStringLiteral("key"), QStringLiteral("ctrl+x")});
    // Disarmed, the same combo now reaches the window, raising its count of x presses to 2.
    EXPECT_TRUE(waitUntil([&] { return window.keyPresses(x11KeyX) == 2; }));
}

TEST_F(X11HotkeysTest, ComboIsEitherSwallowedAndDeliveredOrNeither) {
    XevWindow window(QStringLiteral("QuilloraKeyTarget"));
    ASSERT_TRUE(focus(window));
    auto manager = makeManager(HotkeyConfig::combo(7, ModifierFlag::control), true);
    manager->startEventTap();
    ASSERT_TRUE(manager->isEnabled());
    OtherXClient keyboard;
    ASSERT_TRUE(keyboard.hasKeyboard());
    // Each case presses its held keys in order, taps X, then releases the held keys. Delivered
    // means the manager saw the shortcut and the window did not.
    const struct {
        const char *name;
        std::vector<quint8> held;
        bool delivered;
    } cases[] = {
        // AltGr (Mod5) is ignored by the decision, so the grab covers it too.
        {"AltGr", {x11Level3Shift, x11ControlL}, true},
        // The fn key (Right Control) raises no Control bit: the press goes to the window.
        {"fn key", {x11ControlR}, false},
        {"fn key and Control", {x11ControlR, x11ControlL}, true},
    };
    // The running count of X presses the window should have had. With these cases it is 0 after
    // AltGr, then 1 after the fn key case, and it must still be 1 after the third case.
    int reached = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        edges.clear();
        for (const quint8 key : c.held)
            keyboard.key(key, true);
        keyboard.key(x11KeyX, true);
        keyboard.key(x11KeyX, false);
        for (const quint8 key : c.held)
            keyboard.key(key, false);
        ASSERT_TRUE(settle());
        if (c.delivered) {
            EXPECT_TRUE(waitUntil([&] { return edges == pressRelease; }));
        } else {
            ++reached;
            EXPECT_TRUE(waitUntil([&] { return window.keyPresses(x11KeyX) == reached; }));
            EXPECT_TRUE(edges.empty());
        }
        // A marker key. Once "a" arrives, any X press from this case has already been delivered,
        // so the count below is final.
        xdotool({QStringLiteral("key"), QStringLiteral("a")});
        ASSERT_TRUE(waitUntil([&] { return window.receivedKeyPress(x11KeyA); }));
        EXPECT_EQ(window.keyPresses(x11KeyX), reached);
    }
}

TEST_F(X11HotkeysTest, GrabFollowsAModifierMapChange) {
    XevWindow window(QStringLiteral("QuilloraKeyTarget"));
    ASSERT_TRUE(focus(window));
    auto manager = makeManager(HotkeyConfig::combo(7, ModifierFlag::control), true);
    manager->startEventTap();
    ASSERT_TRUE(manager->isEnabled());

    // Num Lock moves from Mod2 to Mod3 while armed; the Num Lock variants of the grab have to move along.
    OtherXClient other;
    ASSERT_TRUE(other.moveToModifier(x11NumLock, mod3Index));
    // The destructor moves Num Lock back to Mod2 even when an assertion leaves the test early, so
    // later tests see the usual map.
    struct Restore {
        OtherXClient &client;
        ~Restore() { client.moveToModifier(x11NumLock, mod2Index); }
    } restore{other};
    // Waits for a full key round trip after the map change before typing, so the change has been
    // handled.
    ASSERT_TRUE(settle());
    // Num Lock is switched on, which is now a Mod3 bit, for the combo and the marker, then
    // switched off again.
    xdotool({QStringLiteral("key"), QStringLiteral("Num_Lock")});
    xdotool({QStringLiteral("key"), QStringLiteral("ctrl+x")});
    xdotool({QStringLiteral("key"), QStringLiteral("a")});
    xdotool({QStringLiteral("key"), QStringLiteral("Num_Lock")});
    ASSERT_TRUE(settle());
    EXPECT_TRUE(waitUntil([&] { return window.receivedKeyPress(x11KeyA); }));
    EXPECT_TRUE(waitUntil([&] { return edges == pressRelease; }));
    EXPECT_FALSE(window.receivedKeyPress(x11KeyX));
}

TEST_F(X11HotkeysTest, HeldConsumedComboRepeatsWithoutEdges) {
    XevWindow window(QStringLiteral("QuilloraKeyTarget"));
    ASSERT_TRUE(focus(window));
    auto manager = makeManager(HotkeyConfig::combo(7, ModifierFlag::control), true);
    manager->startEventTap();
    seen.clear();
    xdotool({QStringLiteral("keydown"), QStringLiteral("ctrl+x")});
    // Waits until the probe sees a server autorepeat. The result is only checked after the keyup,
    // so the keys are released even if no repeat came.
    const bool repeated = waitUntil([&] {
        return std::any_of(seen.begin(), seen.end(), [](const KeyEvent &event) { return event.autorepeat; });
    });
    xdotool({QStringLiteral("keyup"), QStringLiteral("ctrl+x")});
    EXPECT_TRUE(repeated);
    ASSERT_TRUE(settle());
    // However many repeats arrived, the manager reports exactly one press and one release.
    EXPECT_TRUE(waitUntil([&] { return edges.size() >= 2; }));
    EXPECT_EQ(edges, pressRelease);
    EXPECT_FALSE(window.receivedKeyPress(x11KeyX));
}

TEST_F(X11HotkeysTest, KeysHeldWhenArmedCountAsHeld) {
    // Without any tap the next arming starts from the server's key state, as after recording a shortcut
    // while its keys are still down.
    const auto armWhileHeld = [&](const QString &keys) {
        // Dropping the probe leaves no tap at all, so the next arming starts from the server's key
        // state.
        probe.reset();
        edges.clear();
        xdotool({QStringLiteral("keydown"), keys});
        auto manager = makeManager(HotkeyConfig::combo(7, ModifierFlag::control), true);
        manager->startEventTap();
        // The probe is created again after arming so that later waits and settle still have their
        // events.
        watch();
        return manager;
    };

    // Control held from before: X pressed now is the shortcut.
    auto manager = armWhileHeld(QStringLiteral("ctrl"));
    ASSERT_TRUE(manager->isEnabled());
    xdotool({QStringLiteral("key"), QStringLiteral("x")});
    // Releasing Control after the X tap must end the press with a release edge.
    xdotool({QStringLiteral("keyup"), QStringLiteral("ctrl")});
    ASSERT_TRUE(settle());
    EXPECT_TRUE(waitUntil([&] { return edges.size() >= 2; }));
    EXPECT_EQ(edges, pressRelease);

    // The whole shortcut held from before: its repeats and its release are no press.
    manager.reset();
    manager = armWhileHeld(QStringLiteral("ctrl+x"));
    ASSERT_TRUE(manager->isEnabled());
    const bool repeated = waitUntil([&] {
        return std::any_of(seen.begin(), seen.end(), [](const KeyEvent &event) { return event.autorepeat; });
    });
    xdotool({QStringLiteral("keyup"), QStringLiteral("ctrl+x")});
    EXPECT_TRUE(repeated);
    ASSERT_TRUE(settle());
    // The shortcut was already down at arming, so neither its repeats nor its release count as a
    // press.
    EXPECT_TRUE(edges.empty());
}

TEST_F(X11HotkeysTest, ListenOnlyComboReachesTheFocusedWindow) {
    XevWindow window(QStringLiteral("QuilloraKeyTarget"));
    ASSERT_TRUE(focus(window));
    auto manager = makeManager(HotkeyConfig::combo(7, ModifierFlag::control), false);
    manager->startEventTap();
    xdotool({QStringLiteral("key"), QStringLiteral("ctrl+x")});
    // Listen-only: the window gets X, and the manager still reports both edges.
    EXPECT_TRUE(waitUntil([&] { return window.receivedKeyPress(x11KeyX); }));
    EXPECT_TRUE(waitUntil([&] { return edges == pressRelease; }));
}

TEST_F(X11HotkeysTest, ComboHeldByAnotherClientIsNotArmed) {
    auto holder = makeManager(HotkeyConfig::combo(7, ModifierFlag::control), true);
    X11Connection otherConnection;
    X11EventTap otherTap{otherConnection, suite};
    KeyEventTap::Options options;
    options.handler = [](const KeyEvent &) { return TapDecision::pass; };
    // The other connection's tap grabs Control plus key 7, so the server refuses the same grab to
    // holder.
    options.swallowed = KeyCombination{7, ModifierFlag::control};
    auto otherClientsTap = otherTap.createTap(std::move(options));
    ASSERT_TRUE(otherClientsTap);

    holder->startEventTap();
    EXPECT_FALSE(holder->isEnabled());
    // Once the other tap is gone the grab is free, and a second arming succeeds.
    otherClientsTap.reset();
    holder->startEventTap();
    EXPECT_TRUE(holder->isEnabled());
}

// The recorder's probe lets go of what it grabbed, never of a variant that an armed shortcut holds: probing
// Alt+T, which another client holds, also grabs Ctrl+Alt+T, the fn key's Control added.
TEST_F(X11HotkeysTest, AProbeKeepsTheGrabsOfArmedShortcuts) {
    XevWindow window(QStringLiteral("QuilloraKeyTarget"));
    ASSERT_TRUE(focus(window));
    auto manager = makeManager(HotkeyConfig::combo(macT, ModifierFlag::control | ModifierFlag::option), true);
    manager->startEventTap();
    ASSERT_TRUE(manager->isEnabled());
    OtherXClient holder;
    // Mod1Mask is Alt, so this client now holds Alt+T on the server.
    holder.grabKey(x11KeyT, Mod1Mask);

    EXPECT_TRUE(eventTap.isHeldElsewhere({macT, ModifierFlag::option}));
    // Looked at before anything can arm the shortcut again (xdotool's press brings a keyboard mapping change,
    // on which the tap grabs anew): once the server has handled all that the probe sent (a round trip on the
    // tap's connection), no lock variant of Ctrl+Alt+T is free for another client.
    connection.heldKeys();
    OtherXClient other;
    // Every subset of the four lock bits. For example, locks = 5 (binary 0101) gives LockMask |
    // Mod3Mask, and locks = 15 sets all four.
    for (unsigned int locks = 0; locks < 16; ++locks) {
        const unsigned int variant = (locks & 1 ? LockMask : 0) | (locks & 2 ? Mod2Mask : 0) |
                                     (locks & 4 ? Mod3Mask : 0) | (locks & 8 ? Mod5Mask : 0);
        EXPECT_FALSE(other.canGrabKey(x11KeyT, ControlMask | Mod1Mask | variant))
            << "locks 0x" << std::hex << variant;
    }
    // The armed shortcut still fires and swallows T after the probe, with "a" as the ordering
    // marker.
    xdotool({QStringLiteral("key"), QStringLiteral("ctrl+alt+t")});
    xdotool({QStringLiteral("key"), QStringLiteral("a")});
    EXPECT_TRUE(waitUntil([&] { return window.receivedKeyPress(x11KeyA); }));
    EXPECT_TRUE(waitUntil([&] { return edges == pressRelease; }));
    EXPECT_FALSE(window.receivedKeyPress(x11KeyT));
}

TEST_F(X11HotkeysTest, KeyNamesFollowTheLayout) {
    XkbKeyboardLayout layout(connection, suite);
    ASSERT_TRUE(setxkbmap(QStringLiteral("us")));
    // Waited for, because the layout change reaches the connection asynchronously.
    EXPECT_TRUE(waitUntil([&] { return HotkeyTexts::keyName(6, layout) == u"Z"; }));
    EXPECT_EQ(HotkeyTexts::keyName(0, layout), u"A");

    ASSERT_TRUE(setxkbmap(QStringLiteral("de")));
    EXPECT_TRUE(waitUntil([&] { return HotkeyTexts::keyName(6, layout) == u"Y"; }));
    EXPECT_EQ(HotkeyTexts::keyName(41, layout), u"Ö");
    // The key right of ß is a dead acute accent on the German layout.
    EXPECT_EQ(HotkeyTexts::keyName(24, layout), u"Key 24");
    // Keycaps use the current layout's names, so under the German layout this combo reads Ctrl+Z.
    EXPECT_EQ(HotkeyTexts::hotkeyKeycaps(HotkeyConfig::combo(16, ModifierFlag::control), layout), u"Ctrl+Z");
    // Switched back to the US layout and waited for, so later tests type on the layout they
    // expect.
    ASSERT_TRUE(setxkbmap(QStringLiteral("us")));
    EXPECT_TRUE(waitUntil([&] { return HotkeyTexts::keyName(6, layout) == u"Z"; }));

    // The hold key is named after the keysym the tap watches, an unknown setting after its fallback.
    const std::pair<QString, QString> holdKeys[] = {
        {QString(), u"Right Ctrl"_qs},
        {u"Super_R"_qs, u"Right Super"_qs},
        {u"XF86Fn"_qs, u"Fn"_qs},
        {u"NoSuchKeysym"_qs, u"Right Ctrl"_qs},
    };
    for (const auto &[setting, name] : holdKeys) {
        // An empty setting stands for an absent key, so the key is removed rather than stored as
        // an empty string.
        if (setting.isEmpty())
            suite.removeObject(SuiteKeys::fnKeysym);
        else
            suite.setString(SuiteKeys::fnKeysym, setting);
        EXPECT_EQ(HotkeyTexts::holdKeyName(layout), name) << setting.toStdString();
    }
}

TEST_F(X11HotkeysTest, FrontmostApplicationFollowsActivation) {
    QProcess first;
    QProcess second;
    first.start(QStringLiteral("xmessage"),
                {QStringLiteral("-name"), QStringLiteral("first"), QStringLiteral("1")});
    second.start(QStringLiteral("xmessage"),
                 {QStringLiteral("-name"), QStringLiteral("second"), QStringLiteral("2")});
    ASSERT_TRUE(first.waitForStarted() && second.waitForStarted());
    // Both processes share one bundle identifier and name, so only the process ID tells them apart
    // in the checks below.
    const RunningApplication firstApp{first.processId(), QStringLiteral("Xmessage"),
                                      QStringLiteral("Xmessage")};
    const RunningApplication secondApp{second.processId(), QStringLiteral("Xmessage"),
                                       QStringLiteral("Xmessage")};

    // The first window is activated again at the end, so switching back is tested as well as
    // switching forward.
    for (const RunningApplication &target : {firstApp, secondApp, firstApp}) {
        EXPECT_TRUE(waitUntil([&] {
            workspace.activate(target);
            const std::optional<RunningApplication> front = workspace.frontmostApplication();
            // The window in front is recorded with the application.
            return front && front->window != 0 && front->processId == target.processId &&
                   front->bundleIdentifier == target.bundleIdentifier && front->name == target.name;
        }));
    }
    // A process ID with no window behind it cannot be activated.
    EXPECT_FALSE(workspace.activate({999999, std::nullopt, QString()}));

    EXPECT_FALSE(workspace.isTerminated(firstApp));
    first.kill();
    first.waitForFinished();
    // Only after the process has been waited for must it count as terminated.
    EXPECT_TRUE(workspace.isTerminated(firstApp));
    second.kill();
    second.waitForFinished();
}

TEST_F(X11HotkeysTest, SystemSettingsAddressesGoToTheDesktopsPrivacySettings) {
    const QUrl pane(
        QStringLiteral("x-apple.systempreferences:com.apple.preference.security?Privacy_Microphone"));
    EXPECT_TRUE(workspace.openURL(pane));
    EXPECT_EQ(privacySettings.opened, QList<QUrl>{pane});
}

TEST_F(X11HotkeysTest, InputStateReadsTheServer) {
    X11InputState inputState(connection);
    OtherXClient other;
    ASSERT_TRUE(other.hasKeyboard());
    EXPECT_TRUE(inputState.canPostEvents());

    // Shift through XTest counts for the session only; Control of the server's keyboard for both.
    xdotool({QStringLiteral("keydown"), QStringLiteral("Shift_L")});
    // The server-keyboard Control is the physical one. Shift comes through XTest and counts only
    // for the session.
    other.key(x11ControlL, true);
    ASSERT_TRUE(settle());
    // The session flags combine both sources; the physical flags see only the real keyboard.
    EXPECT_EQ(inputState.sessionModifierFlags(), ModifierFlag::shift | ModifierFlag::control);
    EXPECT_EQ(inputState.physicalModifierFlags(), ModifierFlag::control);
    xdotool({QStringLiteral("keyup"), QStringLiteral("Shift_L")});
    other.key(x11ControlL, false);
    ASSERT_TRUE(settle());
    EXPECT_EQ(inputState.sessionModifierFlags(), 0u);

    // X11 has no secure input: a keyboard grab of another client (an open menu, say) is not one.
    ASSERT_TRUE(waitUntil([&] { return other.grabKeyboard(); }));
    EXPECT_FALSE(inputState.isSecureEventInputEnabled());
    other.ungrabKeyboard();
}

TEST_F(X11HotkeysTest, TrustFollowsDesktopAccessibility) {
    // Builds a Properties call on the accessibility bus for org.a11y.Status IsEnabled. "Get" reads
    // the flag and "Set" needs a variant value appended.
    const auto statusCall = [](const QString &method) {
        QDBusMessage call =
            QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                           QStringLiteral("org.freedesktop.DBus.Properties"), method);
        call << QStringLiteral("org.a11y.Status") << QStringLiteral("IsEnabled");
        return call;
    };
    const auto isEnabled = [&] {
        const QDBusMessage reply = QDBusConnection::sessionBus().call(statusCall(QStringLiteral("Get")));
        // The answer is the first reply argument wrapped in a variant. A missing argument or a
        // failed call reads as false.
        return reply.arguments().value(0).value<QDBusVariant>().variant().toBool();
    };
    ASSERT_TRUE(trust.isTrusted(false));
    QDBusMessage switchOff = statusCall(QStringLiteral("Set"));
    switchOff << QVariant::fromValue(QDBusVariant(false));
    // Switching it off from outside the trust object stands for another program changing the
    // setting.
    QDBusConnection::sessionBus().call(switchOff);
    ASSERT_FALSE(isEnabled());

    // Switched off by someone else: no longer trusted, and only the prompt switches it on again.
    EXPECT_TRUE(waitUntil([&] { return !trust.isTrusted(false); }));
    EXPECT_FALSE(isEnabled());
    // Asking with the prompt switches desktop accessibility back on, which the flag read
    // afterwards shows.
    EXPECT_TRUE(waitUntil([&] { return trust.isTrusted(true); }));
    EXPECT_TRUE(isEnabled());
}

TEST_F(X11HotkeysTest, TrustTakesTheBusAnswerThatComesAfterTheStartWait) {
    // The accessibility bus's owner, held still for longer than the start waits, answers late.
    const QDBusMessage owner = QDBusConnection::sessionBus().call(
        QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetConnectionUnixProcessID"))
        << QStringLiteral("org.a11y.Bus"));
    ASSERT_EQ(owner.type(), QDBusMessage::ReplyMessage) << owner.errorMessage().toStdString();
    const auto launcher = pid_t(owner.arguments().value(0).toUInt());
    // SIGSTOP freezes the owner, so any bus call to it goes unanswered until it is continued.
    ASSERT_EQ(::kill(launcher, SIGSTOP), 0);
    // Continues the process even when an assertion ends the test early. Sending SIGCONT a second
    // time does nothing further.
    const struct Resume {
        pid_t pid;
        ~Resume() { ::kill(pid, SIGCONT); }
    } resume{launcher};
    // After 3000 ms the owner runs again and answers the call the trust object made at startup.
    QTimer::singleShot(3000, [launcher] { ::kill(launcher, SIGCONT); });
    X11AccessibilityTrust lateTrust(connection);
    // At first the answer is missing, so the object is not trusted. It has to pick up the late
    // answer without being built again.
    EXPECT_FALSE(lateTrust.isTrusted(false));
    EXPECT_TRUE(waitUntil([&] { return lateTrust.isTrusted(false); }));
}

TEST_F(X11HotkeysTest, WaylandSessionIsNeverTrusted) {
    // Set only while the object is built, and removed before any check, so the object must have
    // decided at construction that this is a Wayland session.
    qputenv("WAYLAND_DISPLAY", "wayland-0");
    X11AccessibilityTrust wayland{connection};
    qunsetenv("WAYLAND_DISPLAY");
    s_messages.clear();
    const QtMessageHandler previous = qInstallMessageHandler(collectMessages);
    // The || evaluates both calls only because the first returns false. Together they must log
    // exactly one message.
    const bool trusted = wayland.isTrusted(true) || wayland.isTrusted(false);
    qInstallMessageHandler(previous);
    EXPECT_FALSE(trusted);
    ASSERT_EQ(s_messages.size(), 1);
    EXPECT_TRUE(s_messages[0].contains(QStringLiteral("choose the X11 session at login")));
}

TEST_F(X11HotkeysTest, ActivationsNameTheApplicationOfTheNewActiveWindow) {
    XevWindow first(QStringLiteral("QuilloraFirst"));
    XevWindow second(QStringLiteral("QuilloraSecond"));
    ASSERT_TRUE(focus(first));
    std::vector<qint64> activated;
    // Activations are reported only as long as token lives.
    auto token = workspace.observeActivations(
        [&](const RunningApplication &application) { activated.push_back(application.processId); });

    // The window manager may still be settling the first activation; the second must follow.
    ASSERT_TRUE(focus(second));
    // The first activation may also be reported, so only the most recent entry is checked.
    EXPECT_TRUE(
        waitUntil([&] { return !activated.empty() && activated.back() == second.application().processId; }));

    // Ended: nothing more is reported.
    token.reset();
    activated.clear();
    ASSERT_TRUE(focus(first));
    // Gives any late notification time to arrive before checking that none came.
    ASSERT_TRUE(settle());
    EXPECT_TRUE(activated.empty());
}

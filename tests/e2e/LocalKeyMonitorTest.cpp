// SPDX-License-Identifier: MIT
// The local key monitor on a window of ours, with keys typed on the test session's X server.
#include "DesktopTools.h"
#include "FakeDefaultsStore.h"
#include "OtherXClient.h"
#include "Wait.h"
#include "platform/linux/QtLocalKeyMonitor.h"

#include <QApplication>
#include <QKeyEvent>
#include <QShortcut>
#include <QWidget>
#include <gtest/gtest.h>
#include <vector>

namespace {

using desktop::xdotool;

// Counts the key presses that reach the widget, so a test can tell whether the monitor let keys
// through to the application.
class KeyWindow final : public QWidget {
public:
    int keyPresses = 0;

protected:
    void keyPressEvent(QKeyEvent *) override { ++keyPresses; }
};

// The three event fields the tests compare; the defaulted == lets whole vectors be compared with
// EXPECT_EQ.
struct Seen {
    KeyEvent::Type type;
    quint16 keyCode;
    quint64 flags;
    bool operator==(const Seen &) const = default;
};

class LocalKeyMonitorTest : public ::testing::Test {
protected:
    LocalKeyMonitorTest() {
        window.setWindowTitle(QStringLiteral("Local key monitor"));
        window.resize(200, 100);
        window.show();
    }

    // Activates the window again on every poll until Qt reports it active, because one activation
    // request may not take effect.
    bool focus() {
        return waitUntil([this] {
            xdotool({QStringLiteral("windowactivate"), QString::number(window.winId())});
            return window.isActiveWindow();
        });
    }
    void record(const KeyEvent &event) { seen.push_back({event.type, event.keyCode, event.flags}); }
    // Types F12: once its key up is here, every key before it has been handled.
    bool settle() {
        if (!xdotool({QStringLiteral("key"), QStringLiteral("F12")}))
            return false;
        const bool settled = waitUntil([this] {
            // 111 is the key code the monitor reports for F12, and its key up comes last.
            return !seen.empty() && seen.back().type == KeyEvent::Type::keyUp && seen.back().keyCode == 111;
        });
        // Drops the F12 events, so the expected lists leave them out.
        std::erase_if(seen, [](const Seen &event) { return event.keyCode == 111; });
        return settled;
    }

    FakeDefaultsStore suite;
    QtLocalKeyMonitor monitor{suite};
    KeyWindow window;
    std::vector<Seen> seen;
};

} // namespace

TEST_F(LocalKeyMonitorTest, ModifierKeysGiveFlagsChangedWithTheFlagsAfterTheEvent) {
    using Type = KeyEvent::Type;
    using namespace ModifierFlag;
    ASSERT_TRUE(focus());
    // The token keeps the monitor registered; pass lets each event go on to the window.
    auto token = monitor.addMonitor([this](const KeyEvent &event) {
        record(event);
        return TapDecision::pass;
    });
    // X key codes, pressed (+) and let go (-) on the server's own keyboard.
    constexpr quint8 shiftL = 50, controlL = 37, altL = 64, superL = 133, controlR = 105, x = 53, y = 29;
    struct Case {
        const char *name;
        std::vector<std::pair<quint8, bool>> keys;
        std::vector<Seen> seen;
    };
    const Case cases[] = {
        {"Shift+X",
         {{shiftL, true}, {x, true}, {x, false}, {shiftL, false}},
         {{Type::flagsChanged, 56, shift},
          {Type::keyDown, 7, shift},
          {Type::keyUp, 7, shift},
          {Type::flagsChanged, 56, 0}}},
        {"Control+Alt+Y, Control let go first",
         {{controlL, true}, {altL, true}, {y, true}, {y, false}, {controlL, false}, {altL, false}},
         {{Type::flagsChanged, 59, control},
          {Type::flagsChanged, 58, control | option},
          {Type::keyDown, 16, control | option},
          {Type::keyUp, 16, control | option},
          {Type::flagsChanged, 59, option},
          {Type::flagsChanged, 58, 0}}},
        {"Super",
         {{superL, true}, {superL, false}},
         {{Type::flagsChanged, 55, command}, {Type::flagsChanged, 55, 0}}},
        // Right Control is the fn key: the fn flag alone, also on a key pressed meanwhile.
        {"fn+X",
         {{controlR, true}, {x, true}, {x, false}, {controlR, false}},
         {{Type::flagsChanged, 62, fn},
          {Type::keyDown, 7, fn},
          {Type::keyUp, 7, fn},
          {Type::flagsChanged, 62, 0}}},
    };
    // Sends raw X key codes, so exact presses and releases can be ordered, which xdotool's key
    // names could not express.
    OtherXClient keyboard;
    ASSERT_TRUE(keyboard.hasKeyboard());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from an empty list; settle() has already removed the previous case's
        // F12 events.
        seen.clear();
        for (const auto &[key, press] : c.keys)
            keyboard.key(key, press);
        ASSERT_TRUE(settle());
        EXPECT_EQ(seen, c.seen);
    }
}

TEST_F(LocalKeyMonitorTest, ExclusiveMonitorKeepsKeysAndShortcutsFromTheApplication) {
    int shortcuts = 0;
    QShortcut shortcut(QKeySequence(QStringLiteral("Ctrl+S")), &window);
    QObject::connect(&shortcut, &QShortcut::activated, [&] { ++shortcuts; });
    ASSERT_TRUE(focus());
    // Even though the handler returns pass, an exclusive monitor keeps keys and shortcuts from the
    // window, as the zero counts below show.
    auto token = monitor.addExclusiveMonitor([this](const KeyEvent &event) {
        record(event);
        return TapDecision::pass;
    });
    // Pause has no key code: nobody judges it, and the window still does not get it.
    ASSERT_TRUE(xdotool(QStringLiteral("key ctrl+s Pause a").split(u' ')));
    ASSERT_TRUE(settle());
    EXPECT_EQ(shortcuts, 0);
    EXPECT_EQ(window.keyPresses, 0);
    EXPECT_FALSE(seen.empty());

    // Resetting the token removes the exclusive monitor; the plain monitor added next lets the
    // same keys through.
    token.reset();
    auto listener = monitor.addMonitor([this](const KeyEvent &event) {
        record(event);
        return TapDecision::pass;
    });
    ASSERT_TRUE(xdotool(QStringLiteral("key ctrl+s a").split(u' ')));
    ASSERT_TRUE(settle());
    EXPECT_EQ(shortcuts, 1);
    // Waits rather than checking once, since the window may get its keys after settle() returns.
    EXPECT_TRUE(waitUntil([this] { return window.keyPresses >= 2; })); // Control, then a; F12 too
}

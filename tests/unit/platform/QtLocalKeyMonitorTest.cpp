// SPDX-License-Identifier: MIT
#include "platform/linux/QtLocalKeyMonitor.h"

#include "FakeDefaultsStore.h"
#include "platform/SuiteKeys.h"
#include "platform/linux/X11EventTap.h"

#include <QApplication>
#include <QKeyEvent>
#include <QShortcut>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>
#include <vector>
#include <xkbcommon/xkbcommon-keysyms.h>

namespace {

// Only presses that reach the widget are recorded, so a swallowed press shows up as missing here.
class KeyWindow final : public QWidget {
public:
    std::vector<int> keys;

protected:
    void keyPressEvent(QKeyEvent *event) override { keys.push_back(event->key()); }
};

// What the X platform plugin hands the application: the X key code as the native scan code, the keysym
// as the native virtual key.
void sendKey(QWidget &window, QEvent::Type type, Qt::Key key, Qt::KeyboardModifiers modifiers,
             quint32 x11KeyCode, bool autorepeat = false, quint32 keysym = 0) {
    // QKeyEvent takes the native scan code, the native virtual key and the native modifiers in
    // that order; the native modifiers are left at 0.
    QKeyEvent event(type, key, modifiers, x11KeyCode, keysym, 0, QString(), autorepeat);
    // As the platform delivers it: to the window, which hands it on to the widget.
    window.winId();
    // winId creates the native window first, so windowHandle is not null when the event is sent.
    QApplication::sendEvent(window.windowHandle(), &event);
}

struct FlagKey {
    Qt::Key key;
    quint32 x11KeyCode;
    quint32 keysym;
};
// Each flag key pairs a Qt key with the X key code and keysym the platform would deliver for it.
const FlagKey shiftL{Qt::Key_Shift, 50, XKB_KEY_Shift_L};
const FlagKey superL{Qt::Key_Super_L, 133, XKB_KEY_Super_L};
const FlagKey controlR{Qt::Key_Control, 105, XKB_KEY_Control_R};
const FlagKey capsLockKey{Qt::Key_CapsLock, 66, XKB_KEY_Caps_Lock};

void sendFlagKey(QWidget &window, const FlagKey &flagKey, bool press, Qt::KeyboardModifiers modifiers) {
    sendKey(window, press ? QEvent::KeyPress : QEvent::KeyRelease, flagKey.key, modifiers, flagKey.x11KeyCode,
            false, flagKey.keysym);
}

// Holds only type, key code and flags, so the expected events compare with == without the other
// fields of KeyEvent.
struct Seen {
    KeyEvent::Type type;
    quint16 keyCode;
    quint64 flags;
    bool operator==(const Seen &) const = default;
};

} // namespace

TEST(QtLocalKeyMonitorTest, TranslatesOwnKeyEventsAndSwallowsWhatTheHandlerSays) {
    FakeDefaultsStore suite;
    QtLocalKeyMonitor monitor(suite);
    KeyWindow window;
    std::vector<KeyEvent> seen;
    auto token = monitor.addMonitor([&](const KeyEvent &event) {
        seen.push_back(event);
        // X key code 53 comes out as key code 7 and 38 as 0, so of the two X presses only the
        // first, with Control alone, is swallowed.
        return event.keyCode == 7 && event.flags == ModifierFlag::control ? TapDecision::swallow
                                                                          : TapDecision::pass;
    });

    sendKey(window, QEvent::KeyPress, Qt::Key_X, Qt::ControlModifier, 53);
    sendKey(window, QEvent::KeyPress, Qt::Key_X,
            Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier | Qt::MetaModifier, 53, true);
    sendKey(window, QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, 38);
    sendKey(window, QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier, 38);
    sendKey(window, QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier,
            0); // no native code: not ours to judge

    // The key without a native code reaches the widget but never the handler, so the handler sees
    // four events, the release of A among them.
    EXPECT_EQ(window.keys, (std::vector<int>{Qt::Key_X, Qt::Key_A, Qt::Key_unknown}));
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[0].type, KeyEvent::Type::keyDown);
    // Control, Shift, Alt and Meta map to control, shift, option and command.
    EXPECT_EQ(seen[1].flags,
              ModifierFlag::control | ModifierFlag::shift | ModifierFlag::option | ModifierFlag::command);
    EXPECT_TRUE(seen[1].autorepeat);
    EXPECT_EQ(seen[2].keyCode, 0);
    EXPECT_EQ(seen[3].type, KeyEvent::Type::keyUp);

    // Resetting the token removes the monitor: the next Ctrl+X is neither seen nor swallowed and
    // reaches the widget as a fifth key.
    token.reset();
    sendKey(window, QEvent::KeyPress, Qt::Key_X, Qt::ControlModifier, 53);
    EXPECT_EQ(window.keys.size(), 4u);
    EXPECT_EQ(seen.size(), 4u);
}

TEST(QtLocalKeyMonitorTest, HeldKeyIsOnePressRepeatsAndOneRelease) {
    FakeDefaultsStore suite;
    QtLocalKeyMonitor monitor(suite);
    KeyWindow window;
    std::vector<std::pair<KeyEvent::Type, bool>> seen;
    auto token = monitor.addMonitor([&](const KeyEvent &event) {
        seen.emplace_back(event.type, event.autorepeat);
        return TapDecision::swallow;
    });

    // Qt reports each repeat of a held key as a release and a press, both marked auto-repeat.
    const std::pair<QEvent::Type, bool> held[] = {
        {QEvent::KeyPress, false},  {QEvent::KeyRelease, true}, {QEvent::KeyPress, true},
        {QEvent::KeyRelease, true}, {QEvent::KeyPress, true},   {QEvent::KeyRelease, false},
    };
    for (const auto &[type, autorepeat] : held)
        sendKey(window, type, Qt::Key_X, Qt::ControlModifier, 53, autorepeat);

    using Type = KeyEvent::Type;
    // Each auto-repeat event, release or press, comes out as a repeating keyDown, and only the
    // final plain release becomes a keyUp.
    EXPECT_EQ(seen, (std::vector<std::pair<Type, bool>>{{Type::keyDown, false},
                                                        {Type::keyDown, true},
                                                        {Type::keyDown, true},
                                                        {Type::keyDown, true},
                                                        {Type::keyDown, true},
                                                        {Type::keyUp, false}}));
    // The handler swallows everything, so no press reaches the widget.
    EXPECT_TRUE(window.keys.empty());
}

TEST(QtLocalKeyMonitorTest, ModifierKeysChangeFlagsWithTheFlagsAfterTheEvent) {
    using Type = KeyEvent::Type;
    using namespace ModifierFlag;
    struct Case {
        const char *name;
        QString fnKeysym; // empty: the default
        std::vector<std::tuple<FlagKey, bool, Qt::KeyboardModifiers>> keys;
        std::vector<Seen> seen;
    };
    // The X platform plugin gives the modifiers before the event; Qt turns those of some modifier keys
    // (Shift, Control) into the ones after it, not those of others (Super).
    const Case cases[] = {
        {"Shift",
         {},
         {{shiftL, true, Qt::NoModifier}, {shiftL, false, Qt::ShiftModifier}},
         {{Type::flagsChanged, 56, shift}, {Type::flagsChanged, 56, 0}}},
        {"Super",
         {},
         {{superL, true, Qt::NoModifier}, {superL, false, Qt::MetaModifier}},
         {{Type::flagsChanged, 55, command}, {Type::flagsChanged, 55, 0}}},
        {"Caps Lock",
         {},
         {{capsLockKey, true, Qt::NoModifier}},
         {{Type::flagsChanged, 57, ModifierFlag::capsLock}}},
        {"Right Control is fn alone",
         {},
         {{controlR, true, Qt::NoModifier}, {controlR, false, Qt::ControlModifier}},
         {{Type::flagsChanged, 62, fn}, {Type::flagsChanged, 62, 0}}},
        {"Right Control with another fn key",
         QStringLiteral("Super_R"),
         {{controlR, true, Qt::NoModifier}},
         {{Type::flagsChanged, 62, control}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FakeDefaultsStore suite;
        // Without this setting, right Control acts as fn; naming another keysym, Super_R in the
        // last case, gives right Control back its control flag.
        if (!c.fnKeysym.isEmpty())
            suite.setString(SuiteKeys::fnKeysym, c.fnKeysym);
        QtLocalKeyMonitor monitor(suite);
        KeyWindow window;
        std::vector<Seen> seen;
        auto token = monitor.addMonitor([&](const KeyEvent &event) {
            seen.push_back({event.type, event.keyCode, event.flags});
            return TapDecision::pass;
        });
        // The modifiers passed are those from before the event, yet the monitor must report the
        // state after it: a Super press sent with no modifier gives command, and its release sent
        // with Meta gives 0.
        for (const auto &[key, press, modifiers] : c.keys)
            sendFlagKey(window, key, press, modifiers);
        // Every modifier press or release becomes a flagsChanged event, with key code 56 for left
        // Shift, 55 for left Super, 57 for Caps Lock and 62 for right Control.
        EXPECT_EQ(seen, c.seen);
    }
}

TEST(QtLocalKeyMonitorTest, KeysWhileFnIsHeldCarryTheFnFlagInsteadOfItsControl) {
    FakeDefaultsStore suite;
    QtLocalKeyMonitor monitor(suite);
    KeyWindow window;
    std::vector<quint64> flags;
    auto token = monitor.addMonitor([&](const KeyEvent &event) {
        flags.push_back(event.flags);
        return TapDecision::pass;
    });
    // Holding right Control as fn makes Qt report Control on later keys.
    sendFlagKey(window, controlR, true, Qt::NoModifier);
    sendKey(window, QEvent::KeyPress, Qt::Key_X, Qt::ControlModifier | Qt::ShiftModifier, 53);
    // Ctrl+Shift+X comes out as fn plus shift, so the monitor replaces the Control that Qt reports
    // with fn.
    EXPECT_EQ(flags, (std::vector<quint64>{ModifierFlag::fn, ModifierFlag::fn | ModifierFlag::shift}));
}

TEST(QtLocalKeyMonitorTest, ExclusiveMonitorHoldsBackEveryKeyAndShortcut) {
    FakeDefaultsStore suite;
    QtLocalKeyMonitor monitor(suite);
    KeyWindow window;
    int activations = 0;
    QShortcut shortcut(QKeySequence(QStringLiteral("Ctrl+S")), &window);
    QObject::connect(&shortcut, &QShortcut::activated, [&] { ++activations; });
    window.show();
    window.activateWindow();
    // A shortcut fires only in an active window, so the test waits for activation before holding
    // keys back.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    std::vector<quint16> seen;
    // The exclusive monitor holds keys back even though its handler says pass.
    auto token = monitor.addExclusiveMonitor([&](const KeyEvent &event) {
        seen.push_back(event.keyCode);
        return TapDecision::pass;
    });
    // keyClick sends Ctrl+S through the window like real input, so the shortcut would fire if the
    // monitor let it through.
    QTest::keyClick(window.windowHandle(), Qt::Key_S, Qt::ControlModifier);
    sendKey(window, QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, 38);
    sendKey(window, QEvent::KeyPress, Qt::Key_VolumeMute, Qt::NoModifier, 0); // no key code
    EXPECT_EQ(activations, 0);
    EXPECT_TRUE(window.keys.empty());
    // Neither the shortcut nor the widget gets anything, and the handler sees only the A press, as
    // key code 0; Ctrl+S and the mute key never reach it.
    EXPECT_EQ(seen, std::vector<quint16>{0});

    token.reset();
    QTest::keyClick(window.windowHandle(), Qt::Key_S, Qt::ControlModifier);
    // With the token reset, the same Ctrl+S fires the shortcut again.
    EXPECT_EQ(activations, 1);
}

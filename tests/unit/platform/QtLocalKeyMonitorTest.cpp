// SPDX-License-Identifier: MIT
#include "QtLocalKeyMonitor.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>
#include <gtest/gtest.h>
#include <vector>

namespace {

class KeyWindow final : public QWidget {
public:
    std::vector<int> keys;

protected:
    void keyPressEvent(QKeyEvent *event) override { keys.push_back(event->key()); }
};

// What the X platform plugin hands the application: the X key code as the native scan code.
void sendKey(QWidget &window, QEvent::Type type, Qt::Key key, Qt::KeyboardModifiers modifiers,
             quint32 x11KeyCode, bool autorepeat = false) {
    QKeyEvent event(type, key, modifiers, x11KeyCode, 0, 0, QString(), autorepeat);
    QApplication::sendEvent(&window, &event);
}

} // namespace

TEST(QtLocalKeyMonitorTest, TranslatesOwnKeyEventsAndSwallowsWhatTheHandlerSays) {
    QtLocalKeyMonitor monitor;
    KeyWindow window;
    std::vector<KeyEvent> seen;
    auto token = monitor.addMonitor([&](const KeyEvent &event) {
        seen.push_back(event);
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

    EXPECT_EQ(window.keys, (std::vector<int>{Qt::Key_X, Qt::Key_A, Qt::Key_unknown}));
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[0].type, KeyEvent::Type::keyDown);
    EXPECT_EQ(seen[1].flags,
              ModifierFlag::control | ModifierFlag::shift | ModifierFlag::option | ModifierFlag::command);
    EXPECT_TRUE(seen[1].autorepeat);
    EXPECT_EQ(seen[2].keyCode, 0);
    EXPECT_EQ(seen[3].type, KeyEvent::Type::keyUp);

    token.reset();
    sendKey(window, QEvent::KeyPress, Qt::Key_X, Qt::ControlModifier, 53);
    EXPECT_EQ(window.keys.size(), 4u);
    EXPECT_EQ(seen.size(), 4u);
}

TEST(QtLocalKeyMonitorTest, HeldKeyIsOnePressRepeatsAndOneRelease) {
    QtLocalKeyMonitor monitor;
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
    EXPECT_EQ(seen, (std::vector<std::pair<Type, bool>>{{Type::keyDown, false},
                                                        {Type::keyDown, true},
                                                        {Type::keyDown, true},
                                                        {Type::keyDown, true},
                                                        {Type::keyDown, true},
                                                        {Type::keyUp, false}}));
    EXPECT_TRUE(window.keys.empty());
}

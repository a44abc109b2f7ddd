// SPDX-License-Identifier: MIT
#include "platform/linux/QtLocalKeyMonitor.h"

#include "platform/linux/MacKeyCodes.h"
#include "platform/linux/X11EventTap.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <algorithm>
#include <xkbcommon/xkbcommon-keysyms.h>

namespace {

quint64 qtFlags(Qt::KeyboardModifiers modifiers) {
    const std::pair<Qt::KeyboardModifier, quint64> bits[] = {
        {Qt::ShiftModifier, ModifierFlag::shift},
        {Qt::ControlModifier, ModifierFlag::control},
        {Qt::AltModifier, ModifierFlag::option},
        {Qt::MetaModifier, ModifierFlag::command},
    };
    quint64 flags = 0;
    for (const auto &[modifier, flag] : bits) {
        if (modifiers & modifier)
            flags |= flag;
    }
    return flags;
}

quint64 modifierKeyBit(quint32 keysym) {
    switch (keysym) {
    case XKB_KEY_Shift_L:
    case XKB_KEY_Shift_R:
        return ModifierFlag::shift;
    case XKB_KEY_Control_L:
    case XKB_KEY_Control_R:
        return ModifierFlag::control;
    case XKB_KEY_Alt_L:
    case XKB_KEY_Alt_R:
    case XKB_KEY_Meta_L:
    case XKB_KEY_Meta_R:
        return ModifierFlag::option;
    case XKB_KEY_Super_L:
    case XKB_KEY_Super_R:
    case XKB_KEY_Hyper_L:
    case XKB_KEY_Hyper_R:
        return ModifierFlag::command;
    case XKB_KEY_Caps_Lock:
        return ModifierFlag::capsLock;
    default:
        return 0;
    }
}

} // namespace

class QtLocalKeyMonitor::QtToken final : public LocalKeyMonitor::Token {
public:
    QtToken(QtLocalKeyMonitor &owner, KeyEventTap::Handler handler, bool exclusive)
        : owner(owner)
        , handler(std::move(handler))
        , exclusive(exclusive) {}
    ~QtToken() override { owner.removeMonitor(this); }

    QtLocalKeyMonitor &owner;
    KeyEventTap::Handler handler;
    bool exclusive;
};

QtLocalKeyMonitor::QtLocalKeyMonitor(const DefaultsStore &suite, QObject *parent)
    : QObject(parent)
    , m_suite(suite) {}

QtLocalKeyMonitor::~QtLocalKeyMonitor() {
    if (!m_tokens.empty())
        QCoreApplication::instance()->removeEventFilter(this);
}

std::unique_ptr<LocalKeyMonitor::Token> QtLocalKeyMonitor::addMonitor(KeyEventTap::Handler handler) {
    return add(std::move(handler), false);
}

std::unique_ptr<LocalKeyMonitor::Token> QtLocalKeyMonitor::addExclusiveMonitor(KeyEventTap::Handler handler) {
    return add(std::move(handler), true);
}

std::unique_ptr<LocalKeyMonitor::Token> QtLocalKeyMonitor::add(KeyEventTap::Handler handler, bool exclusive) {
    if (m_tokens.empty()) {
        // Picks up a changed fn keysym setting whenever monitoring starts again.
        m_fnKeysym = X11EventTap::fnKeysym(m_suite);
        m_heldFlagKeys.clear();
        QCoreApplication::instance()->installEventFilter(this);
    }
    auto token = std::make_unique<QtToken>(*this, std::move(handler), exclusive);
    m_tokens.push_back(token.get());
    return token;
}

void QtLocalKeyMonitor::setOwnKeyFilter(std::function<bool(quint8, bool)> isOwnKey) {
    m_isOwnKey = std::move(isOwnKey);
}

void QtLocalKeyMonitor::removeMonitor(QtToken *token) {
    std::erase(m_tokens, token);
    if (m_tokens.empty())
        QCoreApplication::instance()->removeEventFilter(this);
}

bool QtLocalKeyMonitor::hasExclusiveMonitor() const {
    return std::any_of(m_tokens.begin(), m_tokens.end(),
                       [](const QtToken *token) { return token->exclusive; });
}

quint64 QtLocalKeyMonitor::flagBit(quint32 keysym) const {
    return keysym == m_fnKeysym ? ModifierFlag::fn : modifierKeyBit(keysym);
}

bool QtLocalKeyMonitor::isHeld(quint64 bit) const {
    return std::any_of(m_heldFlagKeys.begin(), m_heldFlagKeys.end(),
                       [bit](const auto &held) { return held.second == bit; });
}

quint64 QtLocalKeyMonitor::flagsAfter(const QKeyEvent &event) const {
    // Qt's modifiers may lag behind quickly typed modifier keys: those seen going down count as well.
    quint64 flags = qtFlags(event.modifiers());
    for (const auto &[keyCode, bit] : m_heldFlagKeys) {
        if (bit != ModifierFlag::fn)
            flags |= bit;
    }
    // Qt's modifiers are those before the event for some modifier keys and after it for others: the
    // held keys decide each flag key's own bit.
    const quint64 ownBit = flagBit(event.nativeVirtualKey());
    if (ownBit != 0)
        flags = isHeld(ownBit) ? flags | ownBit : flags & ~ownBit;
    // The fn key raises the fn flag alone: its own modifier (Control for Right Control) is dropped
    // unless another held key gives it too.
    const quint64 fnModifier = modifierKeyBit(m_fnKeysym);
    const bool fnInvolved = isHeld(ModifierFlag::fn) || ownBit == ModifierFlag::fn;
    if (fnInvolved && fnModifier != 0 && !isHeld(fnModifier))
        flags &= ~fnModifier;
    if (isHeld(ModifierFlag::fn))
        flags |= ModifierFlag::fn;
    return flags;
}

TapDecision QtLocalKeyMonitor::dispatch(const KeyEvent &event) {
    bool swallow = false;
    // Every monitor sees the event, as each keeps its own press state.
    for (std::size_t i = 0; i < m_tokens.size(); ++i) {
        // A copy: the handler may remove its own monitor.
        const KeyEventTap::Handler handler = m_tokens[i]->handler;
        swallow = handler(event) == TapDecision::swallow || swallow;
    }
    return swallow ? TapDecision::swallow : TapDecision::pass;
}

bool QtLocalKeyMonitor::eventFilter(QObject *watched, QEvent *event) {
    const bool exclusive = hasExclusiveMonitor();
    if (event->type() == QEvent::ShortcutOverride && exclusive) {
        // Accepted, the key goes to the focus widget as a key press (swallowed below), not to a shortcut.
        event->accept();
        return true;
    }
    if (event->type() == QEvent::ApplicationStateChange)
        m_heldFlagKeys.clear(); // keys let go in another application's window are never seen released
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease)
        return QObject::eventFilter(watched, event);
    // Each key event reaches the window first, which hands the same event on to its focus widget: it is
    // judged once, at the window.
    if (!watched->isWindowType())
        return false;
    const auto *keyEvent = static_cast<const QKeyEvent *>(event);
    const quint32 scanCode = keyEvent->nativeScanCode();
    const bool press = event->type() == QEvent::KeyPress;
    // Our own paste into our own window is no shortcut of the user's.
    if (scanCode < 256 && !keyEvent->isAutoRepeat() && m_isOwnKey && m_isOwnKey(quint8(scanCode), press))
        return false;
    const auto keyCode = scanCode < 256 ? MacKeyCodes::fromX11(quint8(scanCode)) : std::nullopt;
    if (!keyCode)
        return exclusive;

    const quint64 ownBit = flagBit(keyEvent->nativeVirtualKey());
    KeyEvent translated;
    translated.keyCode = *keyCode;
    translated.timestampNs = quint64(keyEvent->timestamp()) * 1'000'000;
    if (ownBit != 0) {
        if (keyEvent->isAutoRepeat())
            return exclusive; // a held modifier repeating changes no flag
        if (press)
            m_heldFlagKeys[scanCode] = ownBit;
        else
            m_heldFlagKeys.erase(scanCode);
        translated.type = KeyEvent::Type::flagsChanged;
    } else {
        // A held key repeats as a release and a press, both marked auto-repeat; the release is no key up
        // but the first half of one repeated key down, and is judged as that.
        const bool keyUp = !press && !keyEvent->isAutoRepeat();
        translated.type = keyUp ? KeyEvent::Type::keyUp : KeyEvent::Type::keyDown;
        translated.autorepeat = keyEvent->isAutoRepeat();
    }
    translated.flags = flagsAfter(*keyEvent);
    return dispatch(translated) == TapDecision::swallow || exclusive;
}

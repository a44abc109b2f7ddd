// SPDX-License-Identifier: MIT
#include "QtLocalKeyMonitor.h"

#include "MacKeyCodes.h"

#include <QCoreApplication>
#include <QKeyEvent>

class QtLocalKeyMonitor::QtToken final : public LocalKeyMonitor::Token {
public:
    QtToken(QtLocalKeyMonitor &owner, KeyEventTap::Handler handler)
        : owner(owner)
        , handler(std::move(handler)) {}
    ~QtToken() override { owner.removeMonitor(this); }

    QtLocalKeyMonitor &owner;
    KeyEventTap::Handler handler;
};

QtLocalKeyMonitor::QtLocalKeyMonitor(QObject *parent)
    : QObject(parent) {}

QtLocalKeyMonitor::~QtLocalKeyMonitor() {
    if (!m_tokens.empty())
        QCoreApplication::instance()->removeEventFilter(this);
}

std::unique_ptr<LocalKeyMonitor::Token> QtLocalKeyMonitor::addMonitor(KeyEventTap::Handler handler) {
    if (m_tokens.empty())
        QCoreApplication::instance()->installEventFilter(this);
    auto token = std::make_unique<QtToken>(*this, std::move(handler));
    m_tokens.push_back(token.get());
    return token;
}

void QtLocalKeyMonitor::removeMonitor(QtToken *token) {
    std::erase(m_tokens, token);
    if (m_tokens.empty())
        QCoreApplication::instance()->removeEventFilter(this);
}

bool QtLocalKeyMonitor::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease)
        return QObject::eventFilter(watched, event);
    const auto *keyEvent = static_cast<const QKeyEvent *>(event);
    const quint32 scanCode = keyEvent->nativeScanCode();
    const auto keyCode = scanCode < 256 ? MacKeyCodes::fromX11(quint8(scanCode)) : std::nullopt;
    if (!keyCode)
        return false;

    KeyEvent translated;
    // A held key repeats as a release and a press, both marked auto-repeat; the release is no key up but
    // the first half of one repeated key down, and is judged as that.
    const bool keyUp = event->type() == QEvent::KeyRelease && !keyEvent->isAutoRepeat();
    translated.type = keyUp ? KeyEvent::Type::keyUp : KeyEvent::Type::keyDown;
    translated.keyCode = *keyCode;
    translated.autorepeat = keyEvent->isAutoRepeat();
    translated.timestampNs = quint64(keyEvent->timestamp()) * 1'000'000;
    const Qt::KeyboardModifiers modifiers = keyEvent->modifiers();
    const std::pair<Qt::KeyboardModifier, quint64> bits[] = {
        {Qt::ShiftModifier, ModifierFlag::shift},
        {Qt::ControlModifier, ModifierFlag::control},
        {Qt::AltModifier, ModifierFlag::option},
        {Qt::MetaModifier, ModifierFlag::command},
    };
    for (const auto &[modifier, flag] : bits) {
        if (modifiers & modifier)
            translated.flags |= flag;
    }
    bool swallow = false;
    // Every monitor sees the event, as each keeps its own press state.
    for (std::size_t i = 0; i < m_tokens.size(); ++i)
        swallow = m_tokens[i]->handler(translated) == TapDecision::swallow || swallow;
    return swallow;
}

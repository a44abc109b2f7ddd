// SPDX-License-Identifier: MIT
#include "FakeLocalKeyMonitor.h"

class FakeLocalKeyMonitor::FakeToken final : public LocalKeyMonitor::Token {
public:
    FakeToken(FakeLocalKeyMonitor &owner, KeyEventTap::Handler handler, bool exclusive)
        : owner(owner)
        , handler(std::move(handler)) {
        owner.m_handler = &this->handler;
        owner.m_exclusive = exclusive;
    }
    ~FakeToken() override { owner.m_handler = nullptr; }

    FakeLocalKeyMonitor &owner;
    KeyEventTap::Handler handler;
};

std::unique_ptr<LocalKeyMonitor::Token> FakeLocalKeyMonitor::addMonitor(KeyEventTap::Handler handler) {
    return std::make_unique<FakeToken>(*this, std::move(handler), false);
}

std::unique_ptr<LocalKeyMonitor::Token>
FakeLocalKeyMonitor::addExclusiveMonitor(KeyEventTap::Handler handler) {
    return std::make_unique<FakeToken>(*this, std::move(handler), true);
}

TapDecision FakeLocalKeyMonitor::send(const KeyEvent &event) {
    if (!m_handler)
        return TapDecision::pass;
    // A copy: the handler may remove its own monitor.
    const KeyEventTap::Handler handler = *m_handler;
    return handler(event);
}

// SPDX-License-Identifier: MIT
#include "FakeLocalKeyMonitor.h"

class FakeLocalKeyMonitor::FakeToken final : public LocalKeyMonitor::Token {
public:
    FakeToken(FakeLocalKeyMonitor &owner, KeyEventTap::Handler handler)
        : owner(owner)
        , handler(std::move(handler)) {
        owner.m_handler = &this->handler;
    }
    ~FakeToken() override { owner.m_handler = nullptr; }

    FakeLocalKeyMonitor &owner;
    KeyEventTap::Handler handler;
};

std::unique_ptr<LocalKeyMonitor::Token> FakeLocalKeyMonitor::addMonitor(KeyEventTap::Handler handler) {
    return std::make_unique<FakeToken>(*this, std::move(handler));
}

TapDecision FakeLocalKeyMonitor::send(const KeyEvent &event) {
    return m_handler ? (*m_handler)(event) : TapDecision::pass;
}

// SPDX-License-Identifier: MIT
#include "FakeKeyEventTap.h"

class FakeKeyEventTap::FakeTap final : public KeyEventTap::Tap {
public:
    FakeTap(FakeKeyEventTap &owner, Options options)
        : owner(owner)
        , options(std::move(options)) {}
    ~FakeTap() override { owner.m_installed = nullptr; }
    void setEnabled(bool value) override { enabled = value; }
    bool isEnabled() const override { return enabled; }

    FakeKeyEventTap &owner;
    Options options;
    bool enabled = false;
};

std::unique_ptr<KeyEventTap::Tap> FakeKeyEventTap::createTap(Options options) {
    if (creationFails)
        return nullptr;
    ++created;
    auto tap = std::make_unique<FakeTap>(*this, std::move(options));
    m_installed = tap.get();
    return tap;
}

bool FakeKeyEventTap::isTapEnabled() const {
    return m_installed && m_installed->enabled;
}

std::optional<KeyCombination> FakeKeyEventTap::swallowed() const {
    return m_installed ? m_installed->options.swallowed : std::nullopt;
}

TapDecision FakeKeyEventTap::send(const KeyEvent &event) {
    // A disabled tap still sees the notice that it was disabled.
    const bool notice = event.type == KeyEvent::Type::tapDisabledByTimeout ||
                        event.type == KeyEvent::Type::tapDisabledByUserInput;
    if (!m_installed || (!m_installed->enabled && !notice))
        return TapDecision::pass;
    return m_installed->options.handler(event);
}

void FakeKeyEventTap::lose() {
    if (m_installed && m_installed->options.onLost)
        m_installed->options.onLost();
}

void FakeKeyEventTap::disableTap() {
    if (m_installed)
        m_installed->enabled = false;
}

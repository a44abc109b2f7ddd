// SPDX-License-Identifier: MIT
#include "FakeKeyEventTap.h"

class FakeKeyEventTap::FakeTap final : public KeyEventTap::Tap {
public:
    FakeTap(FakeKeyEventTap &owner, Options options)
        : owner(owner)
        , options(std::move(options)) {}
    ~FakeTap() override { owner.m_installed.removeOne(this); }
    void setEnabled(bool value) override { enabled = value; }
    bool isEnabled() const override { return enabled; }

    FakeKeyEventTap &owner;
    Options options;
    bool enabled = false;
};

std::unique_ptr<KeyEventTap::Tap> FakeKeyEventTap::createTap(Options options) {
    if (creationFails || (options.swallowed && options.swallowed == takenCombination))
        return nullptr;
    ++created;
    auto tap = std::make_unique<FakeTap>(*this, std::move(options));
    m_installed.append(tap.get());
    return tap;
}

bool FakeKeyEventTap::isTapEnabled() const {
    return isInstalled() && m_installed.last()->enabled;
}

std::optional<KeyCombination> FakeKeyEventTap::swallowed() const {
    return isInstalled() ? m_installed.last()->options.swallowed : std::nullopt;
}

TapDecision FakeKeyEventTap::send(const KeyEvent &event) {
    // A disabled tap still sees the notice that it was disabled.
    const bool notice = event.type == KeyEvent::Type::tapDisabledByTimeout ||
                        event.type == KeyEvent::Type::tapDisabledByUserInput;
    TapDecision decision = TapDecision::pass;
    // A handler may remove taps while it runs.
    const QList<FakeTap *> taps = m_installed;
    for (FakeTap *tap : taps) {
        if (m_installed.contains(tap) && (tap->enabled || notice) &&
            tap->options.handler(event) == TapDecision::swallow)
            decision = TapDecision::swallow;
    }
    return decision;
}

void FakeKeyEventTap::lose() {
    const QList<FakeTap *> taps = m_installed;
    for (FakeTap *tap : taps) {
        if (m_installed.contains(tap) && tap->options.onLost)
            tap->options.onLost();
    }
}

void FakeKeyEventTap::disableTap() {
    for (FakeTap *tap : m_installed)
        tap->enabled = false;
}

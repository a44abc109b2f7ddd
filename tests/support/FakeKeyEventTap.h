// SPDX-License-Identifier: MIT
#pragma once

#include "KeyEventTap.h"

#include <optional>

// Hands events to the one tap that is installed, as the session's event stream would.
class FakeKeyEventTap final : public KeyEventTap {
public:
    std::unique_ptr<Tap> createTap(Options options) override;

    bool isInstalled() const { return m_installed != nullptr; }
    bool isTapEnabled() const;
    std::optional<KeyCombination> swallowed() const;
    // Sends one event through the installed tap; pass when there is none.
    TapDecision send(const KeyEvent &event);
    // The event source went away.
    void lose();
    void disableTap();

    bool creationFails = false;
    int created = 0;

private:
    class FakeTap;
    FakeTap *m_installed = nullptr;
};

// SPDX-License-Identifier: MIT
#pragma once

#include "platform/KeyEventTap.h"

#include <QList>
#include <optional>

// Hands events to every installed tap, as the session's event stream would.
class FakeKeyEventTap final : public KeyEventTap {
public:
    std::unique_ptr<Tap> createTap(Options options) override;
    bool isHeldElsewhere(const KeyCombination &combination) override {
        return combination == takenCombination;
    }

    bool isInstalled() const { return !m_installed.isEmpty(); }
    // Whether the tap installed last is enabled.
    bool isTapEnabled() const;
    // What the tap installed last swallows.
    std::optional<KeyCombination> swallowed() const;
    // Sends one event through the enabled taps; swallowed when one of them swallows it.
    TapDecision send(const KeyEvent &event);
    // The event source went away.
    void lose();
    void disableTap();

    bool creationFails = false;
    // Held by another client: a tap that would swallow it cannot be created.
    std::optional<KeyCombination> takenCombination;
    int created = 0;

private:
    class FakeTap;
    QList<FakeTap *> m_installed;
};

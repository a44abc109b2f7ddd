// SPDX-License-Identifier: MIT
#pragma once

#include "platform/LocalKeyMonitor.h"

// The application's own key events, sent by the test.
class FakeLocalKeyMonitor final : public LocalKeyMonitor {
public:
    std::unique_ptr<Token> addMonitor(KeyEventTap::Handler handler) override;
    std::unique_ptr<Token> addExclusiveMonitor(KeyEventTap::Handler handler) override;

    bool isInstalled() const { return m_handler != nullptr; }
    bool isExclusive() const { return m_handler != nullptr && m_exclusive; }
    // Pass when no monitor is installed.
    TapDecision send(const KeyEvent &event);

private:
    class FakeToken;
    KeyEventTap::Handler *m_handler = nullptr;
    bool m_exclusive = false;
};

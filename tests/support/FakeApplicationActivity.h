// SPDX-License-Identifier: MIT
#pragma once

#include "platform/ApplicationActivity.h"

// The test makes the application active with `becomeActive`.
class FakeApplicationActivity final : public ApplicationActivity {
public:
    void setOnDidBecomeActive(std::function<void()> handler) override { m_handler = std::move(handler); }
    void becomeActive() {
        if (m_handler)
            m_handler();
    }
    bool hasHandler() const { return static_cast<bool>(m_handler); }

private:
    std::function<void()> m_handler;
};

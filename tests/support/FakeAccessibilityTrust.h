// SPDX-License-Identifier: MIT
#pragma once

#include "platform/AccessibilityTrust.h"

class FakeAccessibilityTrust final : public AccessibilityTrust {
public:
    bool isTrusted(bool prompt) override {
        prompts += prompt ? 1 : 0;
        return trusted;
    }

    bool trusted = true;
    int prompts = 0;
};

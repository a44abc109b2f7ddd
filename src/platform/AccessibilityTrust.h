// SPDX-License-Identifier: MIT
#pragma once

// Whether this process may watch keys, post keys and read other applications.
class AccessibilityTrust {
public:
    virtual ~AccessibilityTrust() = default;

    // With `prompt`, also asks the system to switch on what is missing (never blocks on the user).
    virtual bool isTrusted(bool prompt) = 0;
};

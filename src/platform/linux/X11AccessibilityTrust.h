// SPDX-License-Identifier: MIT
#pragma once

#include "AccessibilityTrust.h"

class X11Connection;

// Trusted on an X11 display with XInput 2 (watching keys) and XTest (posting keys). The prompt also
// switches desktop accessibility on (org.a11y.Status IsEnabled on the session bus), which other
// applications need before they expose their accessibility trees.
class X11AccessibilityTrust final : public AccessibilityTrust {
public:
    explicit X11AccessibilityTrust(X11Connection &connection);

    bool isTrusted(bool prompt) override;

private:
    X11Connection &m_connection;
};

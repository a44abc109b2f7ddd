// SPDX-License-Identifier: MIT
#pragma once

#include "platform/OwnWindows.h"

// This application's windows as Qt knows them; the key window is the one with the keyboard focus.
class QtOwnWindows final : public OwnWindows {
public:
    bool isApplicationActive() const override;
    quint64 keyWindowNumber() const override;
    bool hasVisibleKeyWindow() const override;
};

// SPDX-License-Identifier: MIT
#pragma once

#include "platform/OwnWindows.h"

class FakeOwnWindows final : public OwnWindows {
public:
    bool isApplicationActive() const override { return active; }
    quint64 keyWindowNumber() const override { return keyWindow; }
    bool hasVisibleKeyWindow() const override { return keyWindow != 0 && keyWindowVisible; }

    bool active = false;
    quint64 keyWindow = 0;
    bool keyWindowVisible = false;
};

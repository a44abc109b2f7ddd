// SPDX-License-Identifier: MIT
#pragma once

#include <QtGlobal>

// This application's own windows, as far as diagnostics need them.
class OwnWindows {
public:
    virtual ~OwnWindows() = default;

    virtual bool isApplicationActive() const = 0;
    // Native identifier of the window that has the keyboard focus, 0 when none does.
    virtual quint64 keyWindowNumber() const = 0;
    virtual bool hasVisibleKeyWindow() const = 0;
};

// SPDX-License-Identifier: MIT
#pragma once

// The panel area that shows the status icons of applications.
class TrayHost {
public:
    virtual ~TrayHost() = default;

    // Whether a panel is there now to take an icon.
    virtual bool isAvailable() = 0;
};

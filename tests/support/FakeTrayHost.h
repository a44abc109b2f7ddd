// SPDX-License-Identifier: MIT
#pragma once

#include "platform/TrayHost.h"

// A tray host that is there when the test says so; counts how often it was asked.
struct FakeTrayHost final : TrayHost {
    bool isAvailable() override {
        ++queries;
        return available;
    }

    bool available = true;
    int queries = 0;
};

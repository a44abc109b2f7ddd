// SPDX-License-Identifier: MIT
#pragma once

#include "WallClock.h"

// A WallClock that reads the system's wall clock in seconds.
class SystemWallClock final : public WallClock {
public:
    std::int64_t now() const override;
};

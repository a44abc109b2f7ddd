// SPDX-License-Identifier: MIT
#pragma once

#include "Clock.h"

// A Clock that reads the system's wall clock in seconds.
class SystemClock final : public Clock {
public:
    std::int64_t now() const override;
};

// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>

// Where the server takes the time of day from: the system's clock in service, one that tests move.
class WallClock {
public:
    virtual ~WallClock() = default;
    // Unix seconds.
    virtual std::int64_t now() const = 0;
};

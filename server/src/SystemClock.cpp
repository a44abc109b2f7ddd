// SPDX-License-Identifier: MIT
#include "SystemClock.h"

#include <chrono>

// Whole seconds since the Unix epoch, read from the system's wall clock.
std::int64_t SystemClock::now() const {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

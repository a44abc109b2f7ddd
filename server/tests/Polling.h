// SPDX-License-Identifier: MIT
#pragma once

#include <functional>

// Bounded waiting for another process or thread: checks `condition` every few milliseconds until it
// holds or `seconds` have passed. Returns whether it held.
class Polling final {
public:
    Polling() = delete;

    static bool waitFor(const std::function<bool()> &condition, double seconds = 10.0);
};

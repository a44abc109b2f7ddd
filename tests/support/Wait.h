// SPDX-License-Identifier: MIT
#pragma once

#include <functional>

// Bounded waiting for real asynchronous work: processes Qt events until `condition` holds or
// `seconds` have passed. Returns whether the condition held.
bool waitUntil(const std::function<bool()> &condition, double seconds = 5.0);

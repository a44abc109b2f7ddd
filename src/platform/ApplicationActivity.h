// SPDX-License-Identifier: MIT
#pragma once

#include <functional>

// Whether this application is the active one on the desktop, as far as the coordinator needs it:
// a call each time it becomes active.
class ApplicationActivity {
public:
    virtual ~ApplicationActivity() = default;

    // `handler` runs on the main thread each time the application becomes active (one of its windows
    // gets the focus after none had it); a new handler replaces the previous one.
    virtual void setOnDidBecomeActive(std::function<void()> handler) = 0;
};

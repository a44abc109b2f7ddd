// SPDX-License-Identifier: MIT
#pragma once

#include <functional>

// The parts of the dictation path behind the controller that the coordinator reaches itself: warming
// them up ahead of the next press, forgetting the speech credential at sign-out, and the usage
// service's report that the server's word counters were applied.
class DictationServices {
public:
    virtual ~DictationServices() = default;

    // Starts a background credential fetch when the cached one will not last (the provider spaces these).
    virtual void prewarmCredentials() = 0;
    // Schedules the microphone warm-up, at most one at a time.
    virtual void prewarmMicrophone() = 0;
    virtual void invalidateCredentials() = 0;
    virtual void setOnUsageUpdate(std::function<void()> onUpdate) = 0;
};

// SPDX-License-Identifier: MIT
#pragma once

// The desktop's wish for less motion in animations.
class MotionPreference {
public:
    virtual ~MotionPreference() = default;

    virtual bool reduceMotion() const = 0;
};

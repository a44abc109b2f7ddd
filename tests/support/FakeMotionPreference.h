// SPDX-License-Identifier: MIT
#pragma once

#include "platform/MotionPreference.h"

struct FakeMotionPreference final : MotionPreference {
    bool reduce = false;

    bool reduceMotion() const override { return reduce; }
};

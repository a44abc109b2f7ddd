// SPDX-License-Identifier: MIT
#pragma once

#include "platform/InputState.h"

class FakeInputState final : public InputState {
public:
    quint64 physicalModifierFlags() override { return physical; }
    quint64 sessionModifierFlags() override { return session; }
    bool canPostEvents() override { return postAccess; }
    bool isSecureEventInputEnabled() override { return secureInput; }

    quint64 physical = 0;
    quint64 session = 0;
    bool postAccess = true;
    bool secureInput = false;
};

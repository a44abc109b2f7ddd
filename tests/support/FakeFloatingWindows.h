// SPDX-License-Identifier: MIT
#pragma once

#include "platform/FloatingWindows.h"

#include <QList>

struct FakeFloatingWindows final : FloatingWindows {
    bool compositing = false;
    quint64 active = 0;
    std::optional<QPoint> focus;
    QList<quint64> floated;
    QList<quint64> activated;

    void makeFloating(quint64 window) override { floated << window; }
    bool isCompositing() override { return compositing; }
    quint64 activeWindow() override { return active; }
    std::optional<QPoint> focusPoint() override { return focus; }
    void activate(quint64 window) override {
        activated << window;
        active = window;
    }
};

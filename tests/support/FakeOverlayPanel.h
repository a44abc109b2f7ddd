// SPDX-License-Identifier: MIT
#pragma once

#include "overlay/OverlayPanel.h"

#include <QStringList>
#include <functional>

// Records what the overlay controller asks of its window.
struct FakeOverlayPanel final : OverlayPanel {
    std::optional<QRect> screenArea = QRect(0, 0, 1920, 1080);
    QSize size;
    QPoint position;
    bool visible = false;
    bool key = false;
    bool clickThrough = false;
    QStringList calls;
    // Runs inside a flushed presentation, as the events that the real window handles while it waits.
    std::function<void()> whileFlushing;

    void layoutContent() override { calls << QStringLiteral("layout"); }
    void setClickThrough(bool value) override { clickThrough = value; }
    void setContentSize(const QSize &value) override { size = value; }
    QSize contentSize() const override { return size; }
    std::optional<QRect> availableScreenArea() const override { return screenArea; }
    void moveTo(const QPoint &topLeft) override { position = topLeft; }
    void orderFront(bool flush) override {
        visible = true;
        calls << (flush ? QStringLiteral("front flushed") : QStringLiteral("front"));
        if (flush && whileFlushing)
            whileFlushing();
    }
    void orderOut() override {
        visible = false;
        key = false;
        calls << QStringLiteral("out");
    }
    bool isVisible() const override { return visible; }
    bool isKeyWindow() const override { return key; }
    void clearFocusedView() override { calls << QStringLiteral("clear focus"); }
    void clearLiveText() override { calls << QStringLiteral("clear text"); }
};

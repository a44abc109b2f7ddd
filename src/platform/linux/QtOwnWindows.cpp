// SPDX-License-Identifier: MIT
#include "platform/linux/QtOwnWindows.h"

#include <QGuiApplication>
#include <QWindow>

bool QtOwnWindows::isApplicationActive() const {
    return QGuiApplication::applicationState() == Qt::ApplicationActive;
}

quint64 QtOwnWindows::keyWindowNumber() const {
    const QWindow *window = QGuiApplication::focusWindow();
    return window ? quint64(window->winId()) : 0;
}

bool QtOwnWindows::hasVisibleKeyWindow() const {
    const QWindow *window = QGuiApplication::focusWindow();
    return window && window->isVisible();
}

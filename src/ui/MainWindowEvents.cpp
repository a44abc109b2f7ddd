// SPDX-License-Identifier: MIT
#include "ui/MainWindowEvents.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>

MainWindowEvents::MainWindowEvents(QObject *parent)
    : QObject(parent) {
    // The filter is installed on the application, so it sees events sent to every object, not just
    // one window.
    QCoreApplication::instance()->installEventFilter(this);
}

MainWindowEvents::~MainWindowEvents() {
    QCoreApplication::instance()->removeEventFilter(this);
}

bool MainWindowEvents::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() != QEvent::Close && event->type() != QEvent::WindowActivate)
        return false;
    const auto *widget = qobject_cast<const QWidget *>(watched);
    // Exact equality with Qt::Window excludes dialogs, sheets, tools and popups, whose window
    // types differ.
    if (!widget || !widget->isWindow() || widget->windowType() != Qt::Window)
        return false;
    if (event->type() == QEvent::Close)
        emit willClose();
    else
        emit didBecomeKey();
    // Always false: every event continues to its target unchanged, and the filter only observes.
    return false;
}

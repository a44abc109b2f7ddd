// SPDX-License-Identifier: MIT
#include "platform/linux/QtApplicationActivity.h"

#include <QGuiApplication>

QtApplicationActivity::QtApplicationActivity(QObject *parent)
    : QObject(parent)
    , m_state(QGuiApplication::applicationState()) {
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, &QtApplicationActivity::stateChanged);
}

void QtApplicationActivity::setOnDidBecomeActive(std::function<void()> handler) {
    m_onDidBecomeActive = std::move(handler);
}

void QtApplicationActivity::stateChanged(Qt::ApplicationState state) {
    // Qt may report the same state again; only the step into "active" counts.
    const bool becameActive = state == Qt::ApplicationActive && m_state != Qt::ApplicationActive;
    m_state = state;
    if (becameActive && m_onDidBecomeActive)
        m_onDidBecomeActive();
}

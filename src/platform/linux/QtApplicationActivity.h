// SPDX-License-Identifier: MIT
#pragma once

#include "platform/ApplicationActivity.h"

#include <QObject>

// The application's activity as Qt reports it: active while one of its windows has the focus.
class QtApplicationActivity final : public QObject, public ApplicationActivity {
    Q_OBJECT

public:
    // Needs the QGuiApplication.
    explicit QtApplicationActivity(QObject *parent = nullptr);
    Q_DISABLE_COPY_MOVE(QtApplicationActivity)

    void setOnDidBecomeActive(std::function<void()> handler) override;

private:
    void stateChanged(Qt::ApplicationState state);

    std::function<void()> m_onDidBecomeActive;
    Qt::ApplicationState m_state;
};

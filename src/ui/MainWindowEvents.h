// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>

// The closing and the activation of windows that can become the main window (ordinary top-level
// windows, not panels, tool windows or popups), seen from anywhere in the application.
class MainWindowEvents final : public QObject {
    Q_OBJECT

public:
    explicit MainWindowEvents(QObject *parent = nullptr);
    ~MainWindowEvents() override;
    Q_DISABLE_COPY_MOVE(MainWindowEvents)

signals:
    void willClose();
    void didBecomeKey();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};

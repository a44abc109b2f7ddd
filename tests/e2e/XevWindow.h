// SPDX-License-Identifier: MIT
#pragma once

#include "platform/RunningApplication.h"

#include <QByteArray>
#include <QProcess>
#include <QString>

// A window of another process that prints the key presses it receives (xev).
class XevWindow final {
public:
    explicit XevWindow(const QString &name);
    ~XevWindow();
    Q_DISABLE_COPY_MOVE(XevWindow)

    RunningApplication application() const { return {m_process.processId(), std::nullopt, QString()}; }
    // The window manager may publish the active window before the window has the keyboard focus.
    bool hasFocus();
    int keyPresses(quint8 x11KeyCode);
    bool receivedKeyPress(quint8 x11KeyCode) { return keyPresses(x11KeyCode) > 0; }

private:
    QProcess m_process;
    QByteArray m_output;
};

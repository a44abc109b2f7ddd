// SPDX-License-Identifier: MIT
#include "XevWindow.h"

#include <QRegularExpression>

XevWindow::XevWindow(const QString &name) {
    m_process.start(QStringLiteral("xev"),
                    {QStringLiteral("-name"), name, QStringLiteral("-event"), QStringLiteral("keyboard"),
                     QStringLiteral("-event"), QStringLiteral("focus")});
    m_process.waitForStarted();
}

// Waiting after the kill makes sure xev has ended before m_process is destroyed.
XevWindow::~XevWindow() {
    m_process.kill();
    m_process.waitForFinished();
}

bool XevWindow::hasFocus() {
    // Reading drains the process's buffer, so output is kept in m_output across calls.
    m_output += m_process.readAllStandardOutput();
    // If neither event appears, both indexes are -1 and the answer is false.
    return m_output.lastIndexOf("FocusIn event") > m_output.lastIndexOf("FocusOut event");
}

// Counts every press since xev started, not since the last call, so repeated calls never lose
// earlier presses.
int XevWindow::keyPresses(quint8 x11KeyCode) {
    m_output += m_process.readAllStandardOutput();
    // xev prints a key press over three lines, the key code on the third.
    static const QRegularExpression press(
        QStringLiteral("KeyPress event[^\\n]*\\n[^\\n]*\\n[^\\n]*keycode (\\d+)"));
    int count = 0;
    for (auto it = press.globalMatch(QString::fromUtf8(m_output)); it.hasNext();)
        count += it.next().captured(1).toInt() == x11KeyCode ? 1 : 0;
    return count;
}

// SPDX-License-Identifier: MIT
#pragma once

#include "platform/RunningApplication.h"

#include <QProcess>
#include <QString>
#include <QStringList>

// A real application window: the GTK 3 text field of tests/support (gtk-text-window), reporting its text
// through a file in the test's home. With `secondTitle`, the process has a second such window. With
// `wmClass` (instance and class), the window passes for another application's and reports the types that
// the clipboard offered at the latest paste into it.
class GtkTextWindow final {
public:
    explicit GtkTextWindow(const QString &title, const QString &text = QString(),
                           const QString &secondTitle = QString(), const QStringList &wmClass = {});
    ~GtkTextWindow();
    Q_DISABLE_COPY_MOVE(GtkTextWindow)

    bool isShown() const;
    QString text() const;
    QString secondText() const;
    QStringList pastedTypes() const;
    RunningApplication application() const { return {m_process.processId(), std::nullopt, QString()}; }

private:
    QString m_report;
    QString m_secondReport;
    QString m_typesReport;
    QProcess m_process;
};

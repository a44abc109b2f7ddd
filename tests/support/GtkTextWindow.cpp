// SPDX-License-Identifier: MIT
#include "GtkTextWindow.h"

#include "DesktopTools.h"
#include "TestEnvironment.h"

#include <QFile>

GtkTextWindow::GtkTextWindow(const QString &title, const QString &text, const QString &secondTitle)
    : m_report(TestEnvironment::home() + u'/' + title + QStringLiteral(".txt"))
    , m_secondReport(secondTitle.isEmpty()
                         ? QString()
                         : TestEnvironment::home() + u'/' + secondTitle + QStringLiteral(".txt")) {
    QStringList arguments{QStringLiteral(QUILLORA_TEST_SUPPORT_DIR "/gtk-text-window"),
                          QStringLiteral("--title"), title, QStringLiteral("--report"), m_report};
    if (!text.isEmpty())
        arguments << QStringLiteral("--text") << text;
    if (!secondTitle.isEmpty())
        arguments << QStringLiteral("--second-title") << secondTitle << QStringLiteral("--second-report")
                  << m_secondReport;
    // An earlier window of the same title left its report behind.
    QFile::remove(m_report);
    if (!m_secondReport.isEmpty())
        QFile::remove(m_secondReport);
    m_process.start(QStringLiteral("/usr/bin/python3"), arguments);
}

GtkTextWindow::~GtkTextWindow() {
    m_process.kill();
    m_process.waitForFinished();
}

bool GtkTextWindow::isShown() const {
    return QFile::exists(m_report) && (m_secondReport.isEmpty() || QFile::exists(m_secondReport));
}

QString GtkTextWindow::text() const {
    return QString::fromUtf8(desktop::readFile(m_report));
}

QString GtkTextWindow::secondText() const {
    return QString::fromUtf8(desktop::readFile(m_secondReport));
}

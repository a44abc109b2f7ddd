// SPDX-License-Identifier: MIT
#include "GtkTextWindow.h"

#include "DesktopTools.h"
#include "TestEnvironment.h"

#include <QFile>

GtkTextWindow::GtkTextWindow(const QString &title, const QString &text, const QString &secondTitle,
                             const QStringList &wmClass)
    : m_report(TestEnvironment::home() + u'/' + title + QStringLiteral(".txt"))
    , m_secondReport(secondTitle.isEmpty()
                         ? QString()
                         : TestEnvironment::home() + u'/' + secondTitle + QStringLiteral(".txt"))
    , m_typesReport(wmClass.isEmpty() ? QString()
                                      : TestEnvironment::home() + u'/' + title + QStringLiteral(".types")) {
    QStringList arguments{QStringLiteral(QUILLORA_TEST_SUPPORT_DIR "/gtk-text-window"),
                          QStringLiteral("--title"), title, QStringLiteral("--report"), m_report};
    if (!text.isEmpty())
        arguments << QStringLiteral("--text") << text;
    if (!secondTitle.isEmpty())
        arguments << QStringLiteral("--second-title") << secondTitle << QStringLiteral("--second-report")
                  << m_secondReport;
    if (!wmClass.isEmpty())
        arguments << QStringLiteral("--wm-class") << wmClass << QStringLiteral("--report-types")
                  << m_typesReport;
    // An earlier window of the same title left its reports behind.
    for (const QString &report : {m_report, m_secondReport, m_typesReport}) {
        if (!report.isEmpty())
            QFile::remove(report);
    }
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

QStringList GtkTextWindow::pastedTypes() const {
    return QString::fromUtf8(desktop::readFile(m_typesReport)).split(u'\n', Qt::SkipEmptyParts);
}

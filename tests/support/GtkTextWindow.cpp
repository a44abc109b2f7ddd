// SPDX-License-Identifier: MIT
#include "GtkTextWindow.h"

#include "DesktopTools.h"
#include "TestEnvironment.h"

#include <QFile>

GtkTextWindow::GtkTextWindow(const QString &title, const QString &text)
    : m_report(TestEnvironment::home() + u'/' + title + QStringLiteral(".txt")) {
    QStringList arguments{QStringLiteral(QUILLORA_TEST_SUPPORT_DIR "/gtk-text-window"),
                          QStringLiteral("--title"), title, QStringLiteral("--report"), m_report};
    if (!text.isEmpty())
        arguments << QStringLiteral("--text") << text;
    m_process.start(QStringLiteral("/usr/bin/python3"), arguments);
}

GtkTextWindow::~GtkTextWindow() {
    m_process.kill();
    m_process.waitForFinished();
}

bool GtkTextWindow::isShown() const {
    return QFile::exists(m_report);
}

QString GtkTextWindow::text() const {
    return QString::fromUtf8(desktop::readFile(m_report));
}

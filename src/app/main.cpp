// SPDX-License-Identifier: MIT
#include <QApplication>

int main(int argc, char *argv[]) {
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quillora"));
    QApplication::setOrganizationDomain(QStringLiteral("quillora.app"));
    QApplication::setQuitOnLastWindowClosed(false);
    return QApplication::exec();
}

// SPDX-License-Identifier: MIT
// A Qt Widgets window for the screen-context tests: the title "Drafts", a label, a focused line edit
// with a placeholder and a selection, and a password field. --focus-password gives the password field
// the focus. Qt exposes its tree on the accessibility bus when QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1.
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QWidget>

int main(int argc, char **argv) {
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Notes"));
    const bool focusPassword = QApplication::arguments().contains(QStringLiteral("--focus-password"));

    QWidget window;
    window.setWindowTitle(QStringLiteral("Drafts"));
    auto *layout = new QVBoxLayout(&window);
    layout->addWidget(new QLabel(QStringLiteral("Quarterly report")));
    auto *subject = new QLineEdit(QStringLiteral("the numbers look good"));
    subject->setPlaceholderText(QStringLiteral("Subject"));
    layout->addWidget(subject);
    auto *password = new QLineEdit(QStringLiteral("hunter2"));
    password->setEchoMode(QLineEdit::Password);
    layout->addWidget(password);

    window.resize(480, 240);
    window.show();
    window.activateWindow();
    (focusPassword ? password : subject)->setFocus();
    subject->setSelection(12, 4); // "look"
    return QApplication::exec();
}

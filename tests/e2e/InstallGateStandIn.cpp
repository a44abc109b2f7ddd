// SPDX-License-Identifier: MIT
// The application's start as far as the install location goes, over the real backends: the gate when
// it runs from a disk image, else a plain window. Each start appends "<pid> gate|stable <bundle>" to the
// file named by QUILLORA_GATE_REPORT, so that a test knows which copy came up.
#include "app/InstallLocation.h"
#include "app/InstallLocationGateModel.h"
#include "platform/linux/DesktopPrivacySettings.h"
#include "platform/linux/LinuxBundleLocation.h"
#include "platform/linux/QProcessLauncher.h"
#include "platform/linux/X11Connection.h"
#include "platform/linux/X11Workspace.h"
#include "ui/InstallLocationGate.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QVBoxLayout>

namespace {

void report(bool gate, const QString &bundlePath) {
    QFile file(qEnvironmentVariable("QUILLORA_GATE_REPORT"));
    if (!file.open(QIODevice::Append))
        return;
    file.write(QByteArray::number(QCoreApplication::applicationPid()) + (gate ? " gate " : " stable ") +
               bundlePath.toUtf8() + '\n');
}

} // namespace

int main(int argc, char **argv) {
    QApplication application(argc, argv);
    const LinuxBundleLocation bundle;
    QProcessLauncher launcher;
    X11Connection connection;
    DesktopPrivacySettings privacySettings(launcher, {});
    X11Workspace workspace(connection, privacySettings);
    const auto terminate = [] { QCoreApplication::quit(); };
    InstallLocation install(bundle, launcher, terminate);
    InstallLocationGateModel model(
        install, [&] { workspace.revealFile(bundle.bundlePath()); }, terminate);

    QWidget window;
    window.setWindowTitle(QStringLiteral("Quillora"));
    window.resize(640, 480);
    auto *layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    const bool gate = !install.isInStableLocation();
    if (gate)
        layout->addWidget(new InstallLocationGate(model, &window));
    else
        layout->addWidget(new QLabel(QStringLiteral("Quillora"), &window));
    window.show();
    report(gate, bundle.bundlePath());
    return QApplication::exec();
}

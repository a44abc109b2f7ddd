// SPDX-License-Identifier: MIT
// GoogleTest entry point of tests that use Qt Gui or Widgets: a QApplication, on the offscreen
// platform unless the test names another.
#include "TestEnvironment.h"

#include <QApplication>

int main(int argc, char **argv) {
    // Tests of backends that need the real display (the X clipboard) name the platform in
    // QUILLORA_TEST_QPA_PLATFORM; every other test runs offscreen.
    const QByteArray platform = qgetenv("QUILLORA_TEST_QPA_PLATFORM");
    qputenv("QT_QPA_PLATFORM", platform.isEmpty() ? QByteArray("offscreen") : platform);
    TestEnvironment::isolateHome();
    QApplication application(argc, argv);
    return TestEnvironment::runAllTests(argc, argv);
}

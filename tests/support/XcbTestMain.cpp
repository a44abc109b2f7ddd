// SPDX-License-Identifier: MIT
// GoogleTest entry point of tests of real window-manager behaviour: a QApplication on the X server of
// the test session (DISPLAY), never the offscreen platform.
#include "TestEnvironment.h"
#include "platform/linux/ProcessExit.h"

#include <QApplication>

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", "xcb");
    TestEnvironment::isolateHome();
    const int status = [&] {
        QApplication application(argc, argv);
        return TestEnvironment::runAllTests(argc, argv);
    }();
    ProcessExit::withoutStaticDestructors(status);
}

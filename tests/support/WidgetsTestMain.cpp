// SPDX-License-Identifier: MIT
// GoogleTest entry point of tests that use Qt Gui or Widgets: a QApplication on the offscreen platform.
#include "TestEnvironment.h"
#include "platform/linux/ProcessExit.h"

#include <QApplication>

int main(int argc, char **argv) {
    // A test may give the offscreen platform its options (several screens, for one).
    if (!qgetenv("QT_QPA_PLATFORM").startsWith("offscreen"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    TestEnvironment::isolateHome();
    const int status = [&] {
        QApplication application(argc, argv);
        return TestEnvironment::runAllTests(argc, argv);
    }();
    ProcessExit::withoutStaticDestructors(status);
}

// SPDX-License-Identifier: MIT
// GoogleTest entry point of tests that need Qt Core and Network only.
#include "TestEnvironment.h"

#include <QCoreApplication>

int main(int argc, char **argv) {
    TestEnvironment::isolateHome();
    QCoreApplication application(argc, argv);
    return TestEnvironment::runAllTests(argc, argv);
}

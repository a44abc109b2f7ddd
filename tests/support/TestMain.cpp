// SPDX-License-Identifier: MIT
// GoogleTest entry point: a QApplication on the offscreen platform, and a fresh HOME and XDG folders
// for every test so that nothing reads or writes the user's real settings.
#include "TestEnvironment.h"

#include <QApplication>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

int main(int argc, char **argv) {
    // Tests of backends that need the real display (the X clipboard) name the platform in
    // QUILLORA_TEST_QPA_PLATFORM; every other test runs offscreen.
    qputenv("QT_QPA_PLATFORM", qgetenv("QUILLORA_TEST_QPA_PLATFORM").isEmpty()
                                   ? QByteArray("offscreen")
                                   : qgetenv("QUILLORA_TEST_QPA_PLATFORM"));
    TestEnvironment::isolateHome();
    QApplication application(argc, argv);
    ::testing::InitGoogleMock(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new TestEnvironment);
    return RUN_ALL_TESTS();
}

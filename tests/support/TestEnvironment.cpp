// SPDX-License-Identifier: MIT
#include "TestEnvironment.h"

#include <QDir>
#include <gmock/gmock.h>

// Shared by main, the listener and runAllTests; empty between tests.
std::unique_ptr<QTemporaryDir> TestEnvironment::s_home;

void TestEnvironment::isolateHome() {
    // QTemporaryDir replaces the XXXXXX with random characters and deletes the folder with
    // everything in it when destroyed.
    s_home = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/quillora-test-XXXXXX"));
    const QString root = s_home->path();
    // Creates each folder before pointing its variable at it, so anything that reads the variable
    // finds an existing folder; HOME gets the root itself.
    const auto set = [&root](const char *name, const QString &sub) {
        QDir().mkpath(root + sub);
        qputenv(name, (root + sub).toUtf8());
    };
    set("HOME", QString());
    set("XDG_CONFIG_HOME", QStringLiteral("/.config"));
    set("XDG_DATA_HOME", QStringLiteral("/.local/share"));
    set("XDG_STATE_HOME", QStringLiteral("/.local/state"));
    set("XDG_CACHE_HOME", QStringLiteral("/.cache"));
}

QString TestEnvironment::home() {
    return s_home ? s_home->path() : QString();
}

int TestEnvironment::runAllTests(int &argc, char **argv) {
    ::testing::InitGoogleMock(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new TestEnvironment);
    const int status = RUN_ALL_TESTS();
    // The process ends without static destructors: the home of a run without tests goes here.
    s_home.reset();
    return status;
}

void TestEnvironment::OnTestStart(const ::testing::TestInfo &) {
    // Replacing s_home deletes the previous folder, e.g. the one isolateHome made in main before
    // the first test.
    isolateHome();
}

void TestEnvironment::OnTestEnd(const ::testing::TestInfo &) {
    // The variables still name the deleted folder until the next test starts.
    s_home.reset();
}

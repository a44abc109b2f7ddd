// SPDX-License-Identifier: MIT
#include "app/InstallLocation.h"
#include "FakeProcessLauncher.h"
#include "TestEnvironment.h"
#include "Wait.h"
#include "app/InstallLocationGateModel.h"
#include "platform/BundleLocation.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

namespace {

struct FakeBundleLocation final : BundleLocation {
    QString path;
    bool applicationBundle = true;
    std::optional<bool> readOnly = false;
    QString installed;

    QString bundlePath() const override { return path; }
    bool isApplicationBundle() const override { return applicationBundle; }
    std::optional<bool> isOnReadOnlyVolume() const override { return readOnly; }
    QString installedLocation() const override { return installed; }
};

QByteArray contents(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class InstallLocationTest : public ::testing::Test {
protected:
    QString home = TestEnvironment::home();
    FakeBundleLocation bundle;
    FakeProcessLauncher launcher;
    int terminations = 0;
    InstallLocation location{bundle, launcher, [this] { ++terminations; }};

    void SetUp() override {
        QDir().mkpath(home + QStringLiteral("/media"));
        bundle.path = home + QStringLiteral("/media/Quillora.AppImage");
        bundle.installed = home + QStringLiteral("/Applications/Quillora.AppImage");
        QFile file(bundle.path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray("\x7f"
                              "ELF appimage \x00\x01\x02",
                              17));
        file.close();
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    }
};

} // namespace

TEST_F(InstallLocationTest, StableUnlessReadOnlyOrTranslocated) {
    struct Case {
        const char *path;
        std::optional<bool> readOnly;
        bool applicationBundle;
        bool stable;
        bool loginItemAllowed;
    };
    const Case cases[] = {
        {"/home/u/Applications/Quillora.AppImage", false, true, true, true},
        {"/media/cdrom/Quillora.AppImage", true, true, false, false},
        {"/home/u/AppTranslocation/x/Quillora.AppImage", false, true, false, false},
        {"/mnt/share/Quillora.AppImage", std::nullopt, true, true, true},
        {"/home/u/src/quillora/build/src/app/quillora", false, false, true, false},
    };
    for (const Case &c : cases) {
        bundle.path = QString::fromLatin1(c.path);
        bundle.readOnly = c.readOnly;
        bundle.applicationBundle = c.applicationBundle;
        EXPECT_EQ(location.isInStableLocation(), c.stable) << c.path;
        EXPECT_EQ(location.isLoginItemRegistrationAllowed(), c.loginItemAllowed) << c.path;
    }
}

TEST_F(InstallLocationTest, MoveCopiesExecutableAndRelaunches) {
    EXPECT_FALSE(location.installedCopyExists());
    ASSERT_FALSE(location.moveToApplications());
    EXPECT_EQ(contents(bundle.installed), contents(bundle.path));
    EXPECT_TRUE(QFile(bundle.installed).permissions().testFlag(QFile::ExeOwner));
    EXPECT_TRUE(location.installedCopyExists());
    ASSERT_EQ(launcher.launches.size(), 2);
    EXPECT_EQ(launcher.launches[0],
              (FakeProcessLauncher::Launch{
                  QStringLiteral("/usr/bin/xattr"),
                  {QStringLiteral("-dr"), QStringLiteral("com.apple.quarantine"), bundle.installed},
                  true}));
    EXPECT_EQ(launcher.launches[1].program, QStringLiteral("/bin/sh"));
    EXPECT_EQ(launcher.launches[1].arguments.last(), bundle.installed);
    EXPECT_FALSE(launcher.launches[1].waited);
    EXPECT_EQ(terminations, 1);
}

TEST_F(InstallLocationTest, FailuresRelaunchNothing) {
    // A regular file where the Applications folder belongs.
    QFile blocker(home + QStringLiteral("/Applications"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const std::optional<QString> error = location.moveToApplications();
    ASSERT_TRUE(error);
    EXPECT_FALSE(error->isEmpty());
    EXPECT_TRUE(launcher.launches.isEmpty());
    EXPECT_EQ(terminations, 0);

    // An installed "copy" that cannot be removed (a folder with content).
    blocker.remove();
    QDir().mkpath(bundle.installed + QStringLiteral("/inside"));
    EXPECT_TRUE(location.moveToApplications());
    EXPECT_EQ(terminations, 0);
}

TEST_F(InstallLocationTest, RelaunchStartsTheInstalledFileWithoutTheOldCopysVariables) {
    // The real shell command, with a path that a shell would otherwise split and expand.
    const QString folder = home + QStringLiteral("/it's $HOME \"x\"");
    QDir().mkpath(folder);
    const QString report = home + QStringLiteral("/report");
    bundle.installed = folder + QStringLiteral("/Quillora.AppImage");
    QFile script(bundle.installed);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write(QStringLiteral("#!/bin/sh\necho \"started ${APPIMAGE:-none} ${APPDIR:-none}\" > '%1'\n")
                     .arg(report)
                     .toUtf8());
    script.close();
    script.setPermissions(script.permissions() | QFile::ExeOwner);

    location.relaunchInstalledCopy();
    ASSERT_EQ(terminations, 1);
    const FakeProcessLauncher::Launch launch = launcher.launches.last();
    QProcess shell;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("APPIMAGE"), bundle.path);
    environment.insert(QStringLiteral("APPDIR"), QStringLiteral("/tmp/.mount_old"));
    shell.setProcessEnvironment(environment);
    shell.start(launch.program, launch.arguments);
    ASSERT_TRUE(shell.waitForFinished(10000));
    EXPECT_EQ(contents(report), QByteArray("started none none\n"));
}

TEST_F(InstallLocationTest, GateMovesOrOpensAndShowsWhyItCouldNot) {
    int reveals = 0;
    InstallLocationGateModel gate(
        location, [&] { ++reveals; }, [] {});
    EXPECT_EQ(gate.primaryTitle(), QStringLiteral("Move to ~/Applications & relaunch"));
    EXPECT_TRUE(
        gate.explanation().endsWith(QStringLiteral("Move it there and Quillora will reopen automatically.")));

    // A regular file in the way of the Applications folder.
    QFile blocker(home + QStringLiteral("/Applications"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    gate.primaryAction();
    EXPECT_FALSE(gate.isWorking());
    EXPECT_TRUE(gate.errorMessage().startsWith(QStringLiteral("Couldn't move Quillora automatically (")));
    EXPECT_TRUE(gate.errorMessage().endsWith(
        QStringLiteral("). Copy the AppImage into ~/Applications, then launch it from there.")));
    EXPECT_EQ(terminations, 0);

    // Works on the next press, and the error goes.
    blocker.remove();
    gate.primaryAction();
    EXPECT_TRUE(gate.errorMessage().isEmpty());
    EXPECT_TRUE(gate.isWorking());
    EXPECT_EQ(terminations, 1);

    // With a copy installed the button opens it and copies nothing.
    launcher.launches.clear();
    EXPECT_EQ(gate.primaryTitle(), QStringLiteral("Open installed Quillora"));
    EXPECT_TRUE(gate.explanation().endsWith(QStringLiteral("Open that copy to continue.")));
    gate.primaryAction();
    ASSERT_EQ(launcher.launches.size(), 1);
    EXPECT_EQ(launcher.launches[0].program, QStringLiteral("/bin/sh"));
    EXPECT_EQ(terminations, 2);
    gate.showInFinder();
    EXPECT_EQ(reveals, 1);
}

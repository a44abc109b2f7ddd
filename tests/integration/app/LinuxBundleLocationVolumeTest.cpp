// SPDX-License-Identifier: MIT
#include "FakeProcessLauncher.h"
#include "ReadOnlyBindMount.h"
#include "TestEnvironment.h"
#include "app/InstallLocation.h"
#include "platform/linux/LinuxBundleLocation.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

TEST(LinuxBundleLocationVolumeTest, AnAppImageOnAReadOnlyVolumeIsNotStable) {
    if (!ReadOnlyBindMount::isPossible())
        GTEST_SKIP() << "needs root in a mount namespace of its own";
    // This executable plays the program inside the AppImage's mount; the image lies on its own volume.
    const QString home = TestEnvironment::home();
    const QString volume = home + QStringLiteral("/volume");
    QDir().mkpath(volume);
    const QString image = volume + QStringLiteral("/Quillora.AppImage");
    QFile file(image);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    // The two variables are set only while LinuxBundleLocation is constructed and removed right
    // after, so the bundlePath check below depends on the bundle keeping what it read then.
    qputenv("APPIMAGE", QFile::encodeName(image));
    qputenv("APPDIR", QFile::encodeName(QFileInfo(QCoreApplication::applicationFilePath()).canonicalPath()));
    const LinuxBundleLocation bundle;
    qunsetenv("APPIMAGE");
    qunsetenv("APPDIR");
    FakeProcessLauncher launcher;
    const InstallLocation install(bundle, launcher, [] {});
    ASSERT_EQ(bundle.bundlePath(), image);
    EXPECT_EQ(bundle.isOnReadOnlyVolume(), false);
    EXPECT_TRUE(install.isInStableLocation());
    EXPECT_TRUE(install.isLoginItemRegistrationAllowed());

    // The image's folder is remounted read-only while the same bundle and install objects live, so
    // the read-only state is checked anew on each call; stable location and login item permission
    // change with it.
    const ReadOnlyBindMount readOnly(volume);
    ASSERT_TRUE(readOnly.isMounted());
    EXPECT_EQ(bundle.isOnReadOnlyVolume(), true);
    EXPECT_TRUE(install.isRunningFromDiskImage());
    EXPECT_FALSE(install.isInStableLocation());
    EXPECT_FALSE(install.isLoginItemRegistrationAllowed());
}

// SPDX-License-Identifier: MIT
#include "platform/linux/LinuxBundleLocation.h"
#include "TestEnvironment.h"

#include <QDir>
#include <gtest/gtest.h>

TEST(LinuxBundleLocationTest, AppImageOnlyFromInsideItsOwnMount) {
    const QString mount = TestEnvironment::home() + QStringLiteral("/.mount_Quill");
    // The mount is created on disk under the test home, unlike the mount+x of the last check.
    QDir().mkpath(mount + QStringLiteral("/usr/bin"));
    const QString inside = mount + QStringLiteral("/usr/bin/quillora");
    const QString image = QStringLiteral("/home/u/Downloads/Quillora.AppImage");
    // The image path comes back only when the executable lies under the given mount.
    EXPECT_EQ(LinuxBundleLocation::appImageFor(image, mount, inside), image);
    // Inherited by a program started from the AppImage, or set without the runtime's mount.
    EXPECT_FALSE(LinuxBundleLocation::appImageFor(image, mount, QStringLiteral("/usr/bin/other")));
    // An empty mount or an empty image path each gives no result.
    EXPECT_FALSE(LinuxBundleLocation::appImageFor(image, QString(), inside));
    EXPECT_FALSE(LinuxBundleLocation::appImageFor(QString(), mount, inside));
    // Neither mount+x nor mount+x/a exists on disk, and this pair is rejected even though the
    // executable lies under the mount it names.
    EXPECT_FALSE(
        LinuxBundleLocation::appImageFor(image, mount + QStringLiteral("x"), mount + QStringLiteral("x/a")));
}

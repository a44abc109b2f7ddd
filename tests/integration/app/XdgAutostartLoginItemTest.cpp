// SPDX-License-Identifier: MIT
#include "platform/linux/XdgAutostartLoginItem.h"
#include "FakeDefaultsStore.h"
#include "ReadOnlyBindMount.h"
#include "TestEnvironment.h"
#include "app/LaunchAtLoginController.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

namespace {

using Status = LoginItemService::Status;

// Each test works under the environment's home: a user autostart folder, a system autostart folder
// checked for an entry of the same name, and an apps folder holding the programs.
class XdgAutostartLoginItemTest : public ::testing::Test {
protected:
    QString home = TestEnvironment::home();
    QString userFolder = home + QStringLiteral("/config/autostart");
    QString systemFolder = home + QStringLiteral("/etc/xdg/autostart");

    // Writes an executable shell script with the given name under apps and returns its path, so
    // each entry points to a real program.
    QString program(const QString &name) {
        const QString folder = home + QStringLiteral("/apps");
        QDir().mkpath(folder);
        QFile file(folder + u'/' + name);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\n");
        file.close();
        file.setPermissions(file.permissions() | QFile::ExeOwner | QFile::ExeUser);
        return file.fileName();
    }
};

} // namespace

TEST_F(XdgAutostartLoginItemTest, EntryValidatesAndNamesTheProgramExactly) {
    // Quotes, dollar, percent, backslash, backtick and hash in the names exercise the quoting of
    // the Exec line.
    for (const QString &name :
         {QStringLiteral("Quillora.AppImage"), QStringLiteral("my \"odd\" $HOME 100% 'app'"),
          QStringLiteral("back\\slash `tick` #1")}) {
        const QString path = program(name);
        XdgAutostartLoginItem item(path, userFolder, {systemFolder});
        EXPECT_EQ(item.status(), Status::notRegistered);
        // registerItem and unregisterItem give back a value that tests false on success, so
        // ASSERT_FALSE checks that no error came back.
        ASSERT_FALSE(item.registerItem());
        EXPECT_EQ(item.status(), Status::enabled) << name.toStdString();

        QProcess validate;
        // desktop-file-validate must exit 0 and print nothing, so the entry passes without even a
        // warning.
        validate.start(QStringLiteral("desktop-file-validate"), {item.entryPath()});
        ASSERT_TRUE(validate.waitForFinished(10000));
        EXPECT_EQ(validate.exitCode(), 0) << validate.readAllStandardOutput().toStdString();
        EXPECT_TRUE(validate.readAllStandardOutput().isEmpty());

        QFile entry(item.entryPath());
        ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(entry.readAll());
        // Takes the text from the first Exec= to the end of that line and requires programOfExec
        // to parse it back to the exact path.
        const QString exec = text.section(QStringLiteral("Exec="), 1).section(u'\n', 0, 0);
        EXPECT_EQ(XdgAutostartLoginItem::programOfExec(exec), path);
        ASSERT_FALSE(item.unregisterItem());
    }
}

TEST_F(XdgAutostartLoginItemTest, StatusFollowsTheEntryAndItsProgram) {
    const QString path = program(QStringLiteral("Quillora.AppImage"));
    XdgAutostartLoginItem item(path, userFolder, {systemFolder});
    ASSERT_FALSE(item.registerItem());
    // With the entry still in place but its program removed, the status must read notFound.
    QFile::remove(path);
    EXPECT_EQ(item.status(), Status::notFound);

    ASSERT_FALSE(item.unregisterItem());
    EXPECT_FALSE(QFile::exists(item.entryPath()));
    EXPECT_EQ(item.status(), Status::notRegistered);

    // A system-wide entry of the same name is hidden rather than left to start the program.
    QDir().mkpath(systemFolder);
    QFile system(systemFolder + QStringLiteral("/quillora.desktop"));
    ASSERT_TRUE(system.open(QIODevice::WriteOnly));
    system.close();
    ASSERT_FALSE(item.registerItem());
    ASSERT_FALSE(item.unregisterItem());
    // With the system entry present, the user entry file remains after unregistering, yet the
    // status reads notRegistered.
    EXPECT_TRUE(QFile::exists(item.entryPath()));
    EXPECT_EQ(item.status(), Status::notRegistered);
}

TEST_F(XdgAutostartLoginItemTest, UnwritableFolderIsReportedByTheController) {
    // Root ignores permission bits: the folder is blocked by a file in its place, or is a read-only mount.
    QDir().mkpath(home + QStringLiteral("/config"));
    QFile blocker(userFolder);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QString readOnlyFolder = home + QStringLiteral("/read-only/autostart");
    QDir().mkpath(readOnlyFolder);
    const ReadOnlyBindMount readOnly(readOnlyFolder);
    const QString program = this->program(QStringLiteral("Quillora.AppImage"));
    QStringList folders = {userFolder};
    // The read-only folder is tried only when the bind mount succeeded; otherwise the test is
    // skipped at the end, after the blocked folder has been checked.
    if (readOnly.isMounted())
        folders.append(readOnlyFolder);
    for (const QString &folder : folders) {
        XdgAutostartLoginItem item(program, folder, {systemFolder});
        FakeDefaultsStore defaults;
        // The controller must turn the failed registration into a message with the fixed prefix
        // followed by some detail, and the status must stay notRegistered.
        LaunchAtLoginController login(defaults, item, [] { return true; });
        login.setLaunchAtLogin(true);
        ASSERT_TRUE(login.errorMessage()) << folder.toStdString();
        EXPECT_TRUE(login.errorMessage()->startsWith(QStringLiteral("Couldn’t enable automatic launch. ")))
            << login.errorMessage()->toStdString();
        EXPECT_GT(login.errorMessage()->size(), QStringLiteral("Couldn’t enable automatic launch. ").size());
        EXPECT_EQ(login.status(), Status::notRegistered);
    }
    if (!readOnly.isMounted())
        GTEST_SKIP() << "the read-only folder needs root in a mount namespace of its own";
}

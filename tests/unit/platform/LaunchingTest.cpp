// SPDX-License-Identifier: MIT
#include "FakeProcessLauncher.h"
#include "Wait.h"
#include "platform/linux/DesktopPrivacySettings.h"
#include "platform/linux/QProcessLauncher.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

const QString shell = QStringLiteral("/bin/sh");
// No program can exist at this path, so run and start must both report false for it.
const QString missingProgram = QStringLiteral("/nonexistent/quillora-missing-program");

} // namespace

TEST(QProcessLauncherTest, RunWaitsForTheProgram) {
    QTemporaryDir dir;
    const QString marker = dir.filePath(QStringLiteral("ran"));
    QProcessLauncher launcher;
    // With sh -c the argument after the script becomes $0, so the marker path is touched; run
    // still returns true although the script exits with 3, so the exit status does not decide the
    // result.
    EXPECT_TRUE(launcher.run(
        shell, {QStringLiteral("-c"), QStringLiteral("sleep 0.2; touch \"$0\"; exit 3"), marker}));
    // The marker is already there when run returns, which shows run waited through the sleep.
    EXPECT_TRUE(QFile::exists(marker));
    EXPECT_FALSE(launcher.run(missingProgram, {}));
}

TEST(QProcessLauncherTest, StartLeavesTheProgramRunning) {
    QTemporaryDir dir;
    const QString marker = dir.filePath(QStringLiteral("started"));
    QProcessLauncher launcher;
    // Unlike run, start returns without waiting, so the marker is polled for rather than checked
    // at once.
    EXPECT_TRUE(launcher.start(shell, {QStringLiteral("-c"), QStringLiteral("touch \"$0\""), marker}));
    EXPECT_TRUE(waitUntil([&] { return QFile::exists(marker); }));
    EXPECT_FALSE(launcher.start(missingProgram, {}));
}

TEST(DesktopPrivacySettingsTest, OpensTheSettingsProgramOfKnownDesktops) {
    const QUrl microphone(
        QStringLiteral("x-apple.systempreferences:com.apple.preference.security?Privacy_Microphone"));
    const QUrl other(
        QStringLiteral("x-apple.systempreferences:com.apple.preference.security?Privacy_Camera"));
    const QUrl loginItems(
        QStringLiteral("x-apple.systempreferences:com.apple.LoginItems-Settings.extension"));
    const FakeProcessLauncher::Launch gnome{
        QStringLiteral("gnome-control-center"), {QStringLiteral("microphone")}, false};
    const FakeProcessLauncher::Launch plasma{
        QStringLiteral("systemsettings"), {QStringLiteral("kcm_pulseaudio")}, false};
    struct Case {
        QStringList desktops;
        QUrl url;
        bool starts;
        QList<FakeProcessLauncher::Launch> launches;
        bool opened;
    };
    // The desktop list may hold several names, and GNOME is still found after ubuntu; the
    // microphone URL opens the sound or microphone pane on GNOME and KDE, login items open only on
    // KDE, and camera, XFCE or an empty list launch nothing.
    const Case cases[] = {
        {{QStringLiteral("GNOME")}, microphone, true, {gnome}, true},
        {{QStringLiteral("ubuntu"), QStringLiteral("GNOME")}, microphone, true, {gnome}, true},
        {{QStringLiteral("KDE")}, microphone, true, {plasma}, true},
        {{QStringLiteral("KDE")},
         loginItems,
         true,
         {{QStringLiteral("systemsettings"), {QStringLiteral("kcm_autostart")}, false}},
         true},
        {{QStringLiteral("GNOME")}, loginItems, true, {}, false},
        {{QStringLiteral("GNOME")}, microphone, false, {gnome}, false},
        {{QStringLiteral("GNOME")}, other, true, {}, false},
        {{QStringLiteral("XFCE")}, microphone, true, {}, false},
        {{}, microphone, true, {}, false},
    };
    for (const Case &c : cases) {
        FakeProcessLauncher launcher;
        // With starts failing, the GNOME launch is still attempted and recorded, yet
        // openPrivacyPane returns false.
        launcher.startsSucceed = c.starts;
        DesktopPrivacySettings settings(launcher, c.desktops);
        EXPECT_EQ(settings.openPrivacyPane(c.url), c.opened) << c.desktops.join(u':').toStdString();
        // Comparing the whole launch list also shows that the other cases returning false never
        // tried to launch anything.
        EXPECT_EQ(launcher.launches, c.launches) << c.desktops.join(u':').toStdString();
    }
}

// SPDX-License-Identifier: MIT
#include "platform/linux/DesktopPrivacySettings.h"

#include "platform/ProcessLauncher.h"

#include <QProcessEnvironment>

namespace {

struct SettingsPage {
    const char16_t *desktop;
    const char16_t *pane;
    const char16_t *program;
    const char16_t *page;
};

// Microphone access has no page of its own on Plasma; its audio settings hold the input devices. GNOME
// has no page for programs started at login.
constexpr SettingsPage pages[] = {
    {u"GNOME", u"x-apple.systempreferences:com.apple.preference.security?Privacy_Microphone",
     u"gnome-control-center", u"microphone"},
    {u"KDE", u"x-apple.systempreferences:com.apple.preference.security?Privacy_Microphone", u"systemsettings",
     u"kcm_pulseaudio"},
    {u"KDE", u"x-apple.systempreferences:com.apple.LoginItems-Settings.extension", u"systemsettings",
     u"kcm_autostart"},
};

} // namespace

DesktopPrivacySettings::DesktopPrivacySettings(ProcessLauncher &launcher, QStringList desktops)
    : m_launcher(launcher)
    , m_desktops(std::move(desktops)) {}

QStringList DesktopPrivacySettings::currentDesktops() {
    return QProcessEnvironment::systemEnvironment()
        .value(QStringLiteral("XDG_CURRENT_DESKTOP"))
        .split(u':', Qt::SkipEmptyParts);
}

bool DesktopPrivacySettings::openPrivacyPane(const QUrl &url) {
    const QString pane = url.toString();
    for (const QString &desktop : m_desktops) {
        for (const SettingsPage &page : pages) {
            if (desktop.compare(QStringView(page.desktop), Qt::CaseInsensitive) == 0 &&
                pane == QStringView(page.pane))
                return m_launcher.start(QString::fromUtf16(page.program), {QString::fromUtf16(page.page)});
        }
    }
    return false;
}

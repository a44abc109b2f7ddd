// SPDX-License-Identifier: MIT
#include "DesktopPrivacySettings.h"

#include "ProcessLauncher.h"

#include <QProcessEnvironment>

namespace {

struct SettingsPage {
    const char16_t *desktop;
    const char16_t *anchor;
    const char16_t *program;
    const char16_t *page;
};

// Microphone access has no page of its own on Plasma; its audio settings hold the input devices.
constexpr SettingsPage pages[] = {
    {u"GNOME", u"Privacy_Microphone", u"gnome-control-center", u"microphone"},
    {u"KDE", u"Privacy_Microphone", u"systemsettings", u"kcm_pulseaudio"},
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
    const QString anchor = url.query();
    for (const QString &desktop : m_desktops) {
        for (const SettingsPage &page : pages) {
            if (desktop.compare(QStringView(page.desktop), Qt::CaseInsensitive) == 0 &&
                anchor == QStringView(page.anchor))
                return m_launcher.start(QString::fromUtf16(page.program), {QString::fromUtf16(page.page)});
        }
    }
    return false;
}

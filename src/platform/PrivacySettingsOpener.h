// SPDX-License-Identifier: MIT
#pragma once

#include <QUrl>

// Shows the desktop's own settings page for a pane of the system settings, addressed as
// "x-apple.systempreferences:com.apple.preference.security?<anchor>" for privacy panes and
// "x-apple.systempreferences:com.apple.LoginItems-Settings.extension" for programs started at login.
class PrivacySettingsOpener {
public:
    virtual ~PrivacySettingsOpener() = default;

    // False when the desktop has no page for the pane or its settings program could not be started.
    virtual bool openPrivacyPane(const QUrl &url) = 0;
};

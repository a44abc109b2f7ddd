// SPDX-License-Identifier: MIT
#pragma once

#include "platform/BundleLocation.h"

// The AppImage named by $APPIMAGE when this process runs inside its mount ($APPDIR), else the running
// executable; the installed copy is ~/Applications/Quillora.AppImage.
class LinuxBundleLocation final : public BundleLocation {
public:
    LinuxBundleLocation();
    // The choice, from the environment's values and the executable's path.
    static std::optional<QString> appImageFor(const QString &appImage, const QString &appDir,
                                              const QString &executable);

    QString bundlePath() const override;
    // The AppImage file the application runs from, if it runs from one.
    const std::optional<QString> &appImagePath() const { return m_appImage; }
    bool isApplicationBundle() const override;
    std::optional<bool> isOnReadOnlyVolume() const override;
    QString installedLocation() const override;

private:
    QString m_executable;
    std::optional<QString> m_appImage;
};

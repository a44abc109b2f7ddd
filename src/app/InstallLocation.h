// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <functional>
#include <optional>

class BundleLocation;
class ProcessLauncher;

// Whether the application runs from a place where it can keep its permissions, and the move of the
// running copy to the installed location.
class InstallLocation final {
public:
    InstallLocation(const BundleLocation &bundle, ProcessLauncher &launcher, std::function<void()> terminate);

    bool isInStableLocation() const;
    bool isRunningFromDiskImage() const;
    bool installedCopyExists() const;
    bool isLoginItemRegistrationAllowed() const;

    // Copies the running bundle to the installed location and relaunches from there; on failure
    // returns the description of what went wrong and nothing is relaunched.
    std::optional<QString> moveToApplications();
    void removeQuarantine(const QString &bundlePath);
    // Starts the installed copy shortly after this process has ended, and ends this process.
    void relaunchInstalledCopy();

private:
    const BundleLocation &m_bundle;
    ProcessLauncher &m_launcher;
    std::function<void()> m_terminate;
};

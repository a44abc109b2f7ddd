// SPDX-License-Identifier: MIT
#include "platform/linux/LinuxBundleInfo.h"

#include "BuildConfig.h"

#include <QCoreApplication>
#include <QSysInfo>

BundleInfo LinuxBundleInfo::current() {
    BundleInfo info;
    info.shortVersion = QString::fromUtf8(BuildConfig::shortVersion);
    info.build = QString::fromUtf8(BuildConfig::buildNumber);
    info.bundleIdentifier = QString::fromUtf8(BuildConfig::bundleIdentifier);
    info.processId = QCoreApplication::applicationPid();
    // The distribution's readable name followed by the running kernel's release in parentheses, so
    // a report shows both.
    info.osVersion =
        QSysInfo::prettyProductName() + QStringLiteral(" (kernel ") + QSysInfo::kernelVersion() + u')';
    return info;
}

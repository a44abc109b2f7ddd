// SPDX-License-Identifier: MIT
#include "app/AppVersion.h"

QString appVersionText(const BundleInfo &info) {
    if (!info.shortVersion)
        return QStringLiteral("\u2014");
    return *info.shortVersion;
}

// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <optional>

// What the application knows about itself and the system it runs on.
struct BundleInfo {
    std::optional<QString> shortVersion;
    std::optional<QString> build;
    QString bundleIdentifier;
    qint64 processId = 0;
    QString osVersion;
};

// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <optional>

// An application process as the workspace sees it.
struct RunningApplication {
    qint64 processId = 0;
    std::optional<QString> bundleIdentifier;
    QString name;

    bool operator==(const RunningApplication &) const = default;
};

// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <optional>

// An application process as the workspace sees it.
struct RunningApplication {
    qint64 processId = 0;
    std::optional<QString> bundleIdentifier;
    QString name;
    // The window that was in front, where the desktop names one (an X window id); 0 for none.
    quint64 window = 0;

    bool operator==(const RunningApplication &) const = default;
};

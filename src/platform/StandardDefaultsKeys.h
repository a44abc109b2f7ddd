// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

// The names of the values in the application's own settings.
namespace StandardDefaultsKeys {

inline const QString launchAtLoginConfigured = QStringLiteral("macLaunchAtLoginConfigured");
inline const QString pasteDiagnosticsEnabled = QStringLiteral("macPasteDiagnosticsEnabled");
inline const QString pasteDiagnosticsKeepClipboard = QStringLiteral("macPasteDiagnosticsKeepClipboard");

} // namespace StandardDefaultsKeys

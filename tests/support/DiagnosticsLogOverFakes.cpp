// SPDX-License-Identifier: MIT
#include "DiagnosticsLogOverFakes.h"

DiagnosticsLogOverFakes::DiagnosticsLogOverFakes(const Clock &clock, const QString &folder)
    : log({standard, clock, BundleInfo{}, workspace, ownWindows, accessibility, trust, inputState, folder}) {
    standard.setBool(QStringLiteral("macPasteDiagnosticsEnabled"), true);
}

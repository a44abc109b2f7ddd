// SPDX-License-Identifier: MIT
#pragma once

#include "FakeAccessibility.h"
#include "FakeAccessibilityTrust.h"
#include "FakeDefaultsStore.h"
#include "FakeInputState.h"
#include "FakeOwnWindows.h"
#include "FakeWorkspace.h"
#include "diagnostics/DiagnosticsLog.h"

#include <QJsonObject>
#include <QList>

// A real diagnostics log whose switches and environment snapshot read fakes, for tests of the
// components that log through it. Switched on.
struct DiagnosticsLogOverFakes {
    DiagnosticsLogOverFakes(const Clock &clock, const QString &folder);

    // Every record written so far, after the queued writes have finished.
    QList<QJsonObject> records();
    // The records of one event, in order.
    QList<QJsonObject> records(const QString &event);

    FakeDefaultsStore standard;
    FakeWorkspace workspace;
    FakeOwnWindows ownWindows;
    FakeAccessibility accessibility;
    FakeAccessibilityTrust trust;
    FakeInputState inputState;
    DiagnosticsLog log;
};

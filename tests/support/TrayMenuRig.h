// SPDX-License-Identifier: MIT
#pragma once

#include "DiagnosticsLogOverFakes.h"
#include "FakeDefaultsStore.h"
#include "FakeLoginItemService.h"
#include "FakePrivacySettingsOpener.h"
#include "FakeProcessLauncher.h"
#include "FakeTrayHost.h"
#include "FakeUpdateDialogs.h"
#include "FakeWorkspace.h"
#include "VirtualClock.h"
#include "app/LaunchAtLoginController.h"
#include "app/TrayMenuModel.h"
#include "updates/UpdaterController.h"

#include <QNetworkAccessManager>
#include <QPointer>
#include <QTemporaryDir>
#include <memory>

// The tray menu's model over fakes: a coordinator whose state the test sets, the real launch-at-login
// controller and updater over fakes, and a real diagnostics log (switched off) in a temporary folder.
struct TrayMenuRig {
    TrayMenuRig();

    TrayMenuModel::Coordinator coordinator();
    TrayMenuModel::Environment environment(PrivacySettingsOpener &settings, UpdaterController &updater);
    std::unique_ptr<TrayMenuModel> makeModel();
    // One tick of the coordinator's poll, as the model watching it hears it.
    void poll();

    QTemporaryDir folder;
    VirtualClock clock;
    DiagnosticsLogOverFakes diagnostics;
    FakeLoginItemService loginItem;
    bool registrationAllowed = true;
    LaunchAtLoginController launchAtLogin;
    FakeDefaultsStore suite;
    QNetworkAccessManager network;
    FakeUpdateDialogs dialogs;
    FakeProcessLauncher launcher;
    UpdaterController updater;
    FakeWorkspace workspace;
    FakePrivacySettingsOpener systemSettings;
    FakeTrayHost trayHost;

    bool recording = false;
    bool onboarded = true;
    bool signedIn = true;
    bool screenAware = true;
    std::optional<FormattedText> lastOutput;
    QList<FormattedText> copied;
    QPointer<TrayMenuModel> watching;

    static inline const QString loginItemPath =
        QStringLiteral("/home/user/.config/autostart/quillora.desktop");
};

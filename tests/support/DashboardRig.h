// SPDX-License-Identifier: MIT
#pragma once

#include "FakeAccessibilityTrust.h"
#include "FakeDefaultsStore.h"
#include "FakeKeychain.h"
#include "FakeLoginItemService.h"
#include "FakeMicrophoneAuthorization.h"
#include "FakeWebAuthentication.h"
#include "FakeWorkspace.h"
#include "VirtualClock.h"
#include "account/AuthManager.h"
#include "account/KeychainStore.h"
#include "app/CopyLatestModel.h"
#include "app/DashboardModel.h"
#include "app/LaunchAtLoginController.h"
#include "dictation/MacPermissions.h"
#include "settings/SharedConfig.h"

#include <QStringList>

// What the dashboard's models read, over fakes: login item, permissions, account, counters, keyring and
// the latest output. Records the calls that leave the dashboard.
struct DashboardRig {
    VirtualClock clock;
    FakeDefaultsStore suite;
    FakeDefaultsStore standard;
    SharedConfig config{suite, clock};
    FakeKeychain keychain;
    KeychainStore store{keychain};
    FakeLoginItemService loginItems;
    bool registrationAllowed = true;
    LaunchAtLoginController launchAtLogin{standard, loginItems, [this] { return registrationAllowed; }};
    FakeMicrophoneAuthorization microphone;
    FakeAccessibilityTrust trust;
    FakeWorkspace workspace;
    MacPermissions permissions{microphone, trust, workspace, BundleInfo()};
    FakeWebAuthentication web;
    AuthManager auth{AuthManager::Environment{suite, config, web, clock}};
    bool recording = false;
    std::optional<FormattedText> output;
    bool pasteboardWorks = true;
    QStringList calls;

    DashboardModel::Sources sources() {
        return {
            launchAtLogin,
            permissions,
            auth,
            config,
            store,
            [this] { return recording; },
            [this] { calls.append(QStringLiteral("signOut ") + auth.displayName()); },
            [this] { calls.append(QStringLiteral("restartOnboarding")); },
            [this] { calls.append(QStringLiteral("openLoginItems")); },
            QStringLiteral("1.4.2"),
            QLocale(QLocale::English),
        };
    }

    CopyLatestModel::Inputs copyInputs() {
        return {
            [this] { return output; },
            [this](const QString &plain, const QString &html) {
                calls.append(QStringLiteral("copy ") + plain + QLatin1Char(' ') + html);
                return pasteboardWorks;
            },
        };
    }

    void grant(bool mic, bool accessibility) {
        microphone.currentStatus =
            mic ? MicrophoneAuthorization::Status::Authorized : MicrophoneAuthorization::Status::Denied;
        trust.trusted = accessibility;
        permissions.refreshPermissions();
    }
};

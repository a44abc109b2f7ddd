// SPDX-License-Identifier: MIT
#include "TrayMenuRig.h"
#include "platform/StandardDefaultsKeys.h"

TrayMenuRig::TrayMenuRig()
    : diagnostics(clock, folder.filePath(QStringLiteral("logs")))
    , launchAtLogin(diagnostics.standard, loginItem, [this] { return registrationAllowed; })
    , updater({clock, suite, network, dialogs, launcher, QStringLiteral("1.0"), {}, {}}) {
    // The log exists but is switched off, as the rig's description says.
    diagnostics.standard.setBool(StandardDefaultsKeys::pasteDiagnosticsEnabled, false);
}

TrayMenuModel::Coordinator TrayMenuRig::coordinator() {
    // Each getter reads the rig's fields when called, so a test changes state by assigning them;
    // the last entry hands over the model to watch.
    return {
        [this] { return recording; },
        [this] { return onboarded; },
        [this] { return signedIn; },
        [] { return QStringLiteral("Right Ctrl"); },
        [] { return QStringLiteral("Any language · auto-detect"); },
        [this] { return screenAware; },
        [this](bool on) { screenAware = on; },
        [this] { return lastOutput; },
        [this](const FormattedText &text) { copied.append(text); },
        [this](TrayMenuModel &model) { watching = &model; },
    };
}

void TrayMenuRig::poll() {
    // QPointer becomes null when the watched model is destroyed, so poll then does nothing.
    if (watching)
        watching->refreshShownState();
}

// The opener and updater are parameters so a test can pass its own; makeModel passes the rig's.
TrayMenuModel::Environment TrayMenuRig::environment(PrivacySettingsOpener &settings,
                                                    UpdaterController &with) {
    return {clock,     coordinator(), launchAtLogin, with,          diagnostics.standard, diagnostics.log,
            workspace, settings,      trayHost,      loginItemPath, QStringLiteral("—")};
}

std::unique_ptr<TrayMenuModel> TrayMenuRig::makeModel() {
    // The model keeps references to rig members, so it must not outlive the rig.
    return std::make_unique<TrayMenuModel>(environment(systemSettings, updater));
}

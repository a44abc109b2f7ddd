// SPDX-License-Identifier: MIT
#pragma once

#include "DiagnosticsLogOverFakes.h"
#include "FakeDefaultsStore.h"
#include "FakeKeyEventTap.h"
#include "FakeLocalKeyMonitor.h"
#include "TestEnvironment.h"
#include "VirtualClock.h"
#include "app/HotkeySettings.h"
#include "dictation/HotkeyManager.h"

#include <QList>

// The coordinator's hotkey settings over two real hotkey managers that are never armed; records what
// the views ask of it.
class FakeHotkeySettings final : public HotkeySettings {
public:
    HotkeyManager &polishedHotkeys() override { return polished; }
    HotkeyManager &modeSwitchHotkeys() override { return modeSwitch; }
    bool quilloraEnabled() const override { return screenAware; }
    void setQuilloraEnabled(bool enabled) override {
        screenAware = enabled;
        storedModes.append(enabled);
    }
    bool modeSwitchShortcutEnabled() const override { return modeSwitchEnabled; }
    void setModeSwitchShortcutEnabled(bool enabled) override { modeSwitchEnabled = enabled; }
    void beginHotkeyRecording() override {
        ++recordingsBegun;
        recordingHotkey = true;
    }
    void endHotkeyRecording() override {
        ++recordingsEnded;
        recordingHotkey = false;
    }

    FakeDefaultsStore suite;
    VirtualClock clock;
    FakeKeyEventTap tap;
    FakeLocalKeyMonitor managerMonitor;
    DiagnosticsLogOverFakes diagnostics{clock, TestEnvironment::home() + QStringLiteral("/logs")};
    HotkeyManager polished{{suite, clock, tap, managerMonitor, diagnostics.trust, diagnostics.log},
                           QStringLiteral("macPolishedHotkeyConfig"),
                           HotkeyConfig::fnKey(),
                           false};
    HotkeyManager modeSwitch{{suite, clock, tap, managerMonitor, diagnostics.trust, diagnostics.log},
                             QStringLiteral("macModeSwitchHotkeyConfig"),
                             HotkeyConfig::modeSwitchDefault(),
                             true};
    bool screenAware = true;
    bool modeSwitchEnabled = true;
    bool recordingHotkey = false;
    int recordingsBegun = 0;
    int recordingsEnded = 0;
    QList<bool> storedModes;
};

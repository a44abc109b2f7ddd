// SPDX-License-Identifier: MIT
#pragma once

class HotkeyManager;

// The coordinator's hotkey settings, as the shortcut recorder and the dictation settings use them.
class HotkeySettings {
public:
    virtual ~HotkeySettings() = default;

    virtual HotkeyManager &polishedHotkeys() = 0;
    virtual HotkeyManager &modeSwitchHotkeys() = 0;
    virtual bool quilloraEnabled() const = 0;
    // Stores the mode and persists it.
    virtual void setQuilloraEnabled(bool enabled) = 0;
    virtual bool modeSwitchShortcutEnabled() const = 0;
    // Stores and persists the switch and starts or stops the mode-switch hotkey.
    virtual void setModeSwitchShortcutEnabled(bool enabled) = 0;
    // Cancels a running dictation and stops both hotkeys until the recording ends.
    virtual void beginHotkeyRecording() = 0;
    // Clears the recording flag and arms the hotkeys again where permissions and the session allow.
    virtual void endHotkeyRecording() = 0;
};

// SPDX-License-Identifier: MIT
#pragma once

#include "app/HotkeySettings.h"

#include <QObject>

class AppState;

// The coordinator's hotkey settings as the shortcut recorder and the dictation settings use them;
// `changed` follows its mode and its mode-switch switch.
class AppStateHotkeySettings final : public QObject, public HotkeySettings {
    Q_OBJECT

public:
    explicit AppStateHotkeySettings(AppState &state, QObject *parent = nullptr);

    HotkeyManager &polishedHotkeys() override;
    HotkeyManager &modeSwitchHotkeys() override;
    bool quilloraEnabled() const override;
    void setQuilloraEnabled(bool enabled) override;
    bool modeSwitchShortcutEnabled() const override;
    void setModeSwitchShortcutEnabled(bool enabled) override;
    void beginHotkeyRecording() override;
    void endHotkeyRecording() override;

signals:
    void changed();

private:
    AppState &m_state;
};

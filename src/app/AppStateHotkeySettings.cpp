// SPDX-License-Identifier: MIT
#include "app/AppStateHotkeySettings.h"

#include "app/AppState.h"

AppStateHotkeySettings::AppStateHotkeySettings(AppState &state, QObject *parent)
    : QObject(parent)
    , m_state(state) {
    connect(&m_state, &AppState::quilloraEnabledChanged, this, &AppStateHotkeySettings::changed);
    connect(&m_state, &AppState::modeSwitchShortcutEnabledChanged, this, &AppStateHotkeySettings::changed);
}

HotkeyManager &AppStateHotkeySettings::polishedHotkeys() {
    return m_state.polishedHotkeys();
}

HotkeyManager &AppStateHotkeySettings::modeSwitchHotkeys() {
    return m_state.modeSwitchHotkeys();
}

bool AppStateHotkeySettings::quilloraEnabled() const {
    return m_state.quilloraEnabled();
}

void AppStateHotkeySettings::setQuilloraEnabled(bool enabled) {
    m_state.setQuilloraEnabled(enabled);
}

bool AppStateHotkeySettings::modeSwitchShortcutEnabled() const {
    return m_state.modeSwitchShortcutEnabled();
}

void AppStateHotkeySettings::setModeSwitchShortcutEnabled(bool enabled) {
    m_state.setModeSwitchShortcutEnabled(enabled);
}

void AppStateHotkeySettings::beginHotkeyRecording() {
    m_state.beginHotkeyRecording();
}

void AppStateHotkeySettings::endHotkeyRecording() {
    m_state.setIsRecordingHotkey(false);
    m_state.refreshHotkeys();
}

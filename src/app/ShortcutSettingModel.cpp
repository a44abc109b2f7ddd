// SPDX-License-Identifier: MIT
#include "app/ShortcutSettingModel.h"

#include "app/HotkeySettings.h"
#include "dictation/HotkeyManager.h"
#include "dictation/HotkeyTexts.h"

const QString ShortcutSettingModel::notSetText = QStringLiteral("Not set");
const QString ShortcutSettingModel::removeText = QStringLiteral("Remove mode-switch shortcut");

namespace {

HotkeyManager &managerOf(HotkeySettings &settings, bool isModeSwitch) {
    // Picks which of the settings' two managers this row reads its keycaps from and hands to its
    // recorder.
    return isModeSwitch ? settings.modeSwitchHotkeys() : settings.polishedHotkeys();
}

} // namespace

// The initialiser list relies on declaration order. buttonTitle() reads m_isModeSwitch and
// m_settings, and the recorder takes m_manager, and all three are declared before m_recorder.
ShortcutSettingModel::ShortcutSettingModel(HotkeySettings &settings, LocalKeyMonitor &localMonitor,
                                           KeyboardLayout &layout, bool isModeSwitch, QObject *parent)
    : QObject(parent)
    , m_settings(settings)
    , m_layout(layout)
    , m_manager(managerOf(settings, isModeSwitch))
    , m_isModeSwitch(isModeSwitch)
    , m_recorder(settings, localMonitor, m_manager, false, buttonTitle(), isModeSwitch) {
    // The recorder reports a finished recording through this callback. Only a mode-switch row
    // reacts to it.
    m_recorder.setOnRecorded([this] { recorded(); });
    m_recorder.setHoldKeyName(HotkeyTexts::holdKeyName(layout));
    // Config changes refresh keycaps through changed. The button title depends on the enabled
    // flag, not the config, so only refresh pushes it.
    connect(&m_manager, &HotkeyManager::configChanged, this, &ShortcutSettingModel::changed);
}

QString ShortcutSettingModel::title() const {
    return m_isModeSwitch ? QStringLiteral("Switch modes") : QStringLiteral("Hold-to-talk key");
}

QString ShortcutSettingModel::subtitle() const {
    return m_isModeSwitch ? QStringLiteral("Press once to switch. Applies to your next recording.")
                          : QStringLiteral("Hold, speak, then release.");
}

bool ShortcutSettingModel::showsNotSet() const {
    // The hold-to-talk row never shows "Not set". The mode-switch row shows it exactly when it
    // shows no remove button.
    return m_isModeSwitch && !m_settings.modeSwitchShortcutEnabled();
}

QStringList ShortcutSettingModel::keycaps() const {
    return HotkeyTexts::shortcutKeycaps(m_manager.config(), m_layout);
}

QString ShortcutSettingModel::keycapsText() const {
    return HotkeyTexts::hotkeyKeycaps(m_manager.config(), m_layout);
}

bool ShortcutSettingModel::showsRemoveButton() const {
    return m_isModeSwitch && m_settings.modeSwitchShortcutEnabled();
}

QString ShortcutSettingModel::buttonTitle() const {
    // A disabled mode-switch row reads "Set shortcut". The hold-to-talk row always reads "Change".
    return showsNotSet() ? QStringLiteral("Set shortcut") : QStringLiteral("Change");
}

void ShortcutSettingModel::removeShortcut() {
    m_settings.setModeSwitchShortcutEnabled(false);
    // refresh pushes the new "Set shortcut" title to the recorder and emits changed.
    refresh();
}

void ShortcutSettingModel::recorded() {
    // Recording a mode-switch shortcut also switches the feature on.
    if (m_isModeSwitch) {
        m_settings.setModeSwitchShortcutEnabled(true);
        refresh();
    }
}

void ShortcutSettingModel::refresh() {
    // The recorder is given its title rather than reading it, so the title is pushed again
    // whenever the enabled flag may have flipped.
    m_recorder.setButtonTitle(buttonTitle());
    emit changed();
}

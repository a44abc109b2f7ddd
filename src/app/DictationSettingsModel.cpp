// SPDX-License-Identifier: MIT
#include "app/DictationSettingsModel.h"

#include "app/HotkeySettings.h"
#include "platform/MotionPreference.h"

const QString DictationSettingsModel::headerTitle = QStringLiteral("Dictation option");
const QString DictationSettingsModel::headerHelp =
    QStringLiteral("Choose screen awareness and a shortcut to switch dictation modes");
const QString DictationSettingsModel::explanation = QStringLiteral(
    "Screen aware uses your active window to understand instructions and write relevant replies. "
    "Speech to text inserts your words directly.");
const QString DictationSettingsModel::screenAwareTitle = QStringLiteral("Screen aware");
const QString DictationSettingsModel::speechToTextTitle = QStringLiteral("Speech to text");
const QString DictationSettingsModel::screenAwareSymbol = QStringLiteral("macwindow");
const QString DictationSettingsModel::speechToTextSymbol = QStringLiteral("waveform");

DictationSettingsModel::DictationSettingsModel(HotkeySettings &settings, LocalKeyMonitor &localMonitor,
                                               KeyboardLayout &layout, MotionPreference &motion,
                                               QObject *parent)
    : QObject(parent)
    , m_settings(settings)
    , m_motion(motion)
    , m_holdToTalk(settings, localMonitor, layout, false)
    , m_modeSwitch(settings, localMonitor, layout, true) {}

QString DictationSettingsModel::expandedValue() const {
    return m_optionsExpanded ? QStringLiteral("Expanded") : QStringLiteral("Collapsed");
}

bool DictationSettingsModel::quilloraEnabled() const {
    return m_settings.quilloraEnabled();
}

QString DictationSettingsModel::optionSymbol() const {
    return quilloraEnabled() ? screenAwareSymbol : speechToTextSymbol;
}

QString DictationSettingsModel::optionTitle() const {
    return quilloraEnabled() ? screenAwareTitle : speechToTextTitle;
}

double DictationSettingsModel::animationDuration() const {
    return m_motion.reduceMotion() ? 0.0 : 0.22;
}

void DictationSettingsModel::toggleOptionsExpanded() {
    setOptionsExpanded(!m_optionsExpanded);
}

void DictationSettingsModel::chooseMode(bool screenAware) {
    m_settings.setQuilloraEnabled(screenAware);
    emit modeChanged();
}

void DictationSettingsModel::mainWindowWillClose() {
    setOptionsExpanded(false);
}

void DictationSettingsModel::refresh() {
    emit modeChanged();
    m_modeSwitch.refresh();
}

void DictationSettingsModel::setOptionsExpanded(bool expanded) {
    if (m_optionsExpanded == expanded)
        return;
    m_optionsExpanded = expanded;
    emit optionsExpandedChanged();
}

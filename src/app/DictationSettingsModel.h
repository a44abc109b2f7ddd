// SPDX-License-Identifier: MIT
#pragma once

#include "app/ShortcutSettingModel.h"

#include <QObject>
#include <QString>

class HotkeySettings;
class KeyboardLayout;
class LocalKeyMonitor;
class MotionPreference;

// The dictation block of the dashboard: the hold-to-talk row, and the collapsible "Dictation option"
// section with the two mode tiles and the mode-switch row. The section starts collapsed and collapses
// again when the main window closes.
class DictationSettingsModel final : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool optionsExpanded READ optionsExpanded NOTIFY optionsExpandedChanged)
    Q_PROPERTY(QString expandedValue READ expandedValue NOTIFY optionsExpandedChanged)
    Q_PROPERTY(bool quilloraEnabled READ quilloraEnabled NOTIFY modeChanged)
    Q_PROPERTY(QString optionSymbol READ optionSymbol NOTIFY modeChanged)
    Q_PROPERTY(QString optionTitle READ optionTitle NOTIFY modeChanged)

public:
    static const QString headerTitle;
    static const QString headerHelp;
    static const QString explanation;
    static const QString screenAwareTitle;
    static const QString speechToTextTitle;
    static const QString screenAwareSymbol;
    static const QString speechToTextSymbol;

    DictationSettingsModel(HotkeySettings &settings, LocalKeyMonitor &localMonitor, KeyboardLayout &layout,
                           MotionPreference &motion, QObject *parent = nullptr);
    Q_DISABLE_COPY_MOVE(DictationSettingsModel)

    bool optionsExpanded() const { return m_optionsExpanded; }
    // "Expanded" or "Collapsed", the header's value for assistive technology.
    QString expandedValue() const;
    bool quilloraEnabled() const;
    QString optionSymbol() const;
    QString optionTitle() const;
    // Seconds the section takes to open or close; 0 with Reduce Motion on.
    double animationDuration() const;
    ShortcutSettingModel &holdToTalk() { return m_holdToTalk; }
    ShortcutSettingModel &modeSwitch() { return m_modeSwitch; }

    void toggleOptionsExpanded();
    // A mode tile: sets the mode and persists it, also when it is already the current one.
    void chooseMode(bool screenAware);
    // A window that can become the main window is closing.
    void mainWindowWillClose();
    // Reads the coordinator again after its mode or mode-switch switch changed.
    void refresh();

signals:
    void optionsExpandedChanged();
    void modeChanged();

private:
    void setOptionsExpanded(bool expanded);

    HotkeySettings &m_settings;
    MotionPreference &m_motion;
    ShortcutSettingModel m_holdToTalk;
    ShortcutSettingModel m_modeSwitch;
    bool m_optionsExpanded = false;
};

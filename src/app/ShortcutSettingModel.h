// SPDX-License-Identifier: MIT
#pragma once

#include "app/HotkeyRecorder.h"

#include <QObject>
#include <QStringList>

class HotkeyManager;
class HotkeySettings;
class KeyboardLayout;

// One shortcut row of the dictation settings: the hold-to-talk key or the mode-switch shortcut, its
// keycaps, its recorder and, for the mode switch, the remove button.
class ShortcutSettingModel final : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString subtitle READ subtitle CONSTANT)
    Q_PROPERTY(bool showsNotSet READ showsNotSet NOTIFY changed)
    Q_PROPERTY(QStringList keycaps READ keycaps NOTIFY changed)
    Q_PROPERTY(QString keycapsText READ keycapsText NOTIFY changed)
    Q_PROPERTY(bool showsRemoveButton READ showsRemoveButton NOTIFY changed)

public:
    static const QString notSetText;
    static const QString removeText;

    ShortcutSettingModel(HotkeySettings &settings, LocalKeyMonitor &localMonitor, KeyboardLayout &layout,
                         bool isModeSwitch, QObject *parent = nullptr);
    Q_DISABLE_COPY_MOVE(ShortcutSettingModel)

    bool isModeSwitch() const { return m_isModeSwitch; }
    QString title() const;
    QString subtitle() const;
    // The mode-switch row while its feature is off.
    bool showsNotSet() const;
    QStringList keycaps() const;
    // The keycaps as one text, for assistive technology and the hover help.
    QString keycapsText() const;
    bool showsRemoveButton() const;
    HotkeyRecorder &recorder() { return m_recorder; }

    // Switches the mode-switch shortcut off; its recorded configuration stays stored.
    void removeShortcut();
    // Reads the coordinator again after it changed.
    void refresh();

signals:
    void changed();

private:
    QString buttonTitle() const;
    void recorded();

    HotkeySettings &m_settings;
    KeyboardLayout &m_layout;
    HotkeyManager &m_manager;
    bool m_isModeSwitch;
    HotkeyRecorder m_recorder;
};

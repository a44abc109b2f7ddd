// SPDX-License-Identifier: MIT
#pragma once

#include "dictation/HotkeyConfig.h"
#include "platform/LocalKeyMonitor.h"

#include <QObject>
#include <QString>
#include <functional>
#include <memory>

class HotkeyManager;
class HotkeySettings;

// Records the next key press inside the application as the new shortcut of one hotkey manager. While
// it records, the coordinator's hotkeys are paused and every key event of the application is held back.
// Refuses a shortcut without Ctrl, Alt or Super where one is required, one that the other hotkey
// already uses, and one that another application holds where the hotkey would keep it from the others.
// Main thread only.
class HotkeyRecorder final : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool recording READ isRecording NOTIFY recordingChanged)
    Q_PROPERTY(QString title READ title NOTIFY titleChanged)
    Q_PROPERTY(QString symbolName READ symbolName NOTIFY recordingChanged)
    Q_PROPERTY(QString helpText READ helpText NOTIFY recordingChanged)
    Q_PROPERTY(QString validationMessage READ validationMessage NOTIFY validationMessageChanged)

public:
    static const QString modifierRequiredMessage;
    static const QString shortcutTakenMessage;
    static const QString heldElsewhereMessage;

    HotkeyRecorder(HotkeySettings &settings, LocalKeyMonitor &localMonitor, HotkeyManager &manager,
                   bool showsGlobeOption, QString buttonTitle, bool requiresModifiers,
                   QObject *parent = nullptr);
    // Finishes a recording still running, so the hotkeys are armed again.
    ~HotkeyRecorder() override;
    Q_DISABLE_COPY_MOVE(HotkeyRecorder)

    bool isRecording() const { return m_recording; }
    bool showsGlobeOption() const { return m_showsGlobeOption; }
    // The title of the button that chooses the fn key: "Use Right Ctrl".
    QString globeOptionTitle() const;
    void setHoldKeyName(const QString &name) { m_holdKeyName = name; }
    const QString &validationMessage() const { return m_validationMessage; }
    // "Press shortcut…" while recording, else the button title.
    QString title() const;
    QString symbolName() const;
    QString helpText() const;
    void setButtonTitle(const QString &title);
    // Called after a shortcut was accepted and stored.
    void setOnRecorded(std::function<void()> callback) { m_onRecorded = std::move(callback); }

    // The record button: starts recording, or ends it when it runs.
    void startRecording();
    // The fn/Globe button; also when not recording.
    void chooseGlobe();
    void finishRecording();
    // Judges one key event while recording; every event is kept from the application.
    TapDecision handleRecorderEvent(const KeyEvent &event);
    void proposeRecordedHotkey(const HotkeyConfig &proposal);

signals:
    void recordingChanged();
    void titleChanged();
    void validationMessageChanged();

private:
    bool isTaken(const HotkeyConfig &proposal);
    void setValidationMessage(const QString &message);
    void setRecording(bool recording);

    HotkeySettings &m_settings;
    LocalKeyMonitor &m_localMonitor;
    HotkeyManager &m_manager;
    bool m_showsGlobeOption;
    QString m_buttonTitle;
    QString m_holdKeyName;
    bool m_requiresModifiers;
    std::function<void()> m_onRecorded;
    bool m_recording = false;
    std::unique_ptr<LocalKeyMonitor::Token> m_monitor;
    QString m_validationMessage;
};

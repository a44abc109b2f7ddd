// SPDX-License-Identifier: MIT
#pragma once

#include "overlay/OverlayState.h"
#include "overlay/VoiceActivityModel.h"
#include "settings/SharedConfig.h"

#include <QObject>
#include <functional>

// The observable state of the recording overlay: the dictation session controller writes it, the
// overlay's views draw it and call its callbacks. Main thread only.
class OverlayModel final : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    Q_PROPERTY(bool isEditing READ isEditing WRITE setEditing NOTIFY isEditingChanged)

public:
    using DictationMode = SharedConfig::DictationMode;

    explicit OverlayModel(QObject *parent = nullptr);
    Q_DISABLE_COPY_MOVE(OverlayModel)

    const OverlayState &state() const { return m_state; }
    void setState(const OverlayState &state);
    const QString &text() const { return m_text; }
    void setText(const QString &text);
    DictationMode mode() const { return m_mode; }
    void setMode(DictationMode mode);
    bool isEditing() const { return m_isEditing; }
    void setEditing(bool editing);
    VoiceActivityModel &audio() { return m_audio; }

    // Called by the card view: onClose from the stop button, onEdit with the new text after each
    // edit, and onFinishEditing after Done has cleared editing. Each is checked before the call,
    // so any of them may be left unset.
    std::function<void()> onClose;
    std::function<void(const QString &)> onEdit;
    std::function<void()> onFinishEditing;

signals:
    void stateChanged();
    void textChanged();
    void modeChanged();
    void isEditingChanged();

private:
    OverlayState m_state;
    QString m_text;
    // Starts in composer mode and not editing; any mode other than raw gets the screen-awareness
    // badge help in the presentation.
    DictationMode m_mode = DictationMode::composer;
    bool m_isEditing = false;
    // Held here so that the card's meter view can bind to it through audio().
    VoiceActivityModel m_audio;
};

// SPDX-License-Identifier: MIT
#include "app/HotkeyRecorder.h"

#include "app/HotkeySettings.h"
#include "dictation/HotkeyManager.h"
#include "platform/DesktopWording.h"

namespace {

constexpr quint16 escapeKeyCode = 53;
// Shift, Control, Option and Command; Caps Lock, fn and the keypad flag are dropped.
constexpr quint64 recordedModifiers = 0x1E0000;
// Control, Option and Command: Shift alone does not make a shortcut.
constexpr quint64 realModifiers = 0x1C0000;
// The bits the hotkey decision compares.
constexpr quint64 deviceIndependentMask = 0xFFFF0000;

// Whether one key press would fire both shortcuts.
bool firesTogether(const HotkeyConfig &a, const HotkeyConfig &b) {
    if (a.kind != b.kind)
        return false;
    if (a.kind == HotkeyConfig::Kind::fn)
        return true;
    return a.keyCode == b.keyCode &&
           (a.modifierFlagsRaw & deviceIndependentMask) == (b.modifierFlagsRaw & deviceIndependentMask);
}

} // namespace

const QString HotkeyRecorder::modifierRequiredMessage =
    DesktopWording::text(DesktopWording::Text::modifierRequired);
const QString HotkeyRecorder::shortcutTakenMessage =
    QStringLiteral("That shortcut is already in use. Choose another.");
const QString HotkeyRecorder::heldElsewhereMessage =
    QStringLiteral("That shortcut is used by another application.");

HotkeyRecorder::HotkeyRecorder(HotkeySettings &settings, LocalKeyMonitor &localMonitor,
                               HotkeyManager &manager, bool showsGlobeOption, QString buttonTitle,
                               bool requiresModifiers, QObject *parent)
    : QObject(parent)
    , m_settings(settings)
    , m_localMonitor(localMonitor)
    , m_manager(manager)
    , m_showsGlobeOption(showsGlobeOption)
    , m_buttonTitle(std::move(buttonTitle))
    , m_requiresModifiers(requiresModifiers) {}

HotkeyRecorder::~HotkeyRecorder() {
    finishRecording();
}

QString HotkeyRecorder::title() const {
    return m_recording ? QStringLiteral("Press shortcut…") : m_buttonTitle;
}

QString HotkeyRecorder::symbolName() const {
    return m_recording ? QStringLiteral("record.circle") : QStringLiteral("pencil");
}

QString HotkeyRecorder::globeOptionTitle() const {
    return DesktopWording::text(DesktopWording::Text::useHoldKey, m_holdKeyName);
}

QString HotkeyRecorder::helpText() const {
    return m_recording ? QStringLiteral("Press a shortcut, or Escape to cancel.")
                       : QStringLiteral("Record a keyboard shortcut");
}

void HotkeyRecorder::setButtonTitle(const QString &title) {
    if (m_buttonTitle == title)
        return;
    m_buttonTitle = title;
    if (!m_recording)
        emit titleChanged();
}

void HotkeyRecorder::startRecording() {
    setValidationMessage({});
    if (m_recording) {
        finishRecording();
        return;
    }
    setRecording(true);
    m_settings.beginHotkeyRecording();
    m_monitor = m_localMonitor.addExclusiveMonitor(
        [this](const KeyEvent &event) { return handleRecorderEvent(event); });
}

void HotkeyRecorder::chooseGlobe() {
    proposeRecordedHotkey(HotkeyConfig::fnKey());
}

TapDecision HotkeyRecorder::handleRecorderEvent(const KeyEvent &event) {
    switch (event.type) {
    case KeyEvent::Type::flagsChanged:
        if (event.flags & ModifierFlag::fn)
            proposeRecordedHotkey(HotkeyConfig::fnKey());
        break;
    case KeyEvent::Type::keyDown:
        if (event.keyCode == escapeKeyCode) {
            setValidationMessage({});
            finishRecording();
        } else {
            proposeRecordedHotkey(HotkeyConfig::combo(event.keyCode, event.flags & recordedModifiers));
        }
        break;
    default:
        break;
    }
    return TapDecision::swallow;
}

void HotkeyRecorder::proposeRecordedHotkey(const HotkeyConfig &proposal) {
    if (m_requiresModifiers &&
        (proposal.kind == HotkeyConfig::Kind::fn || (proposal.modifierFlagsRaw & realModifiers) == 0)) {
        setValidationMessage(modifierRequiredMessage);
        return;
    }
    if (isTaken(proposal)) {
        setValidationMessage(shortcutTakenMessage);
        return;
    }
    // The desktop would refuse to hold it: stored, it would never work.
    if (m_manager.isHeldElsewhere(proposal)) {
        setValidationMessage(heldElsewhereMessage);
        return;
    }
    setValidationMessage({});
    m_manager.setConfig(proposal);
    if (m_onRecorded)
        m_onRecorded();
    setValidationMessage({});
    finishRecording();
}

bool HotkeyRecorder::isTaken(const HotkeyConfig &proposal) {
    HotkeyManager &polished = m_settings.polishedHotkeys();
    HotkeyManager &modeSwitch = m_settings.modeSwitchHotkeys();
    if (&polished != &m_manager && firesTogether(polished.config(), proposal))
        return true;
    return &modeSwitch != &m_manager && m_settings.modeSwitchShortcutEnabled() &&
           firesTogether(modeSwitch.config(), proposal);
}

void HotkeyRecorder::finishRecording() {
    m_monitor.reset();
    if (!m_recording)
        return;
    setRecording(false);
    m_settings.endHotkeyRecording();
}

void HotkeyRecorder::setValidationMessage(const QString &message) {
    if (m_validationMessage == message)
        return;
    m_validationMessage = message;
    emit validationMessageChanged();
}

void HotkeyRecorder::setRecording(bool recording) {
    m_recording = recording;
    emit recordingChanged();
    emit titleChanged();
}

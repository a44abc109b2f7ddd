// SPDX-License-Identifier: MIT
#include "dictation/HotkeyManager.h"

#include "diagnostics/DiagnosticsLog.h"
#include "platform/AccessibilityTrust.h"
#include "platform/Clock.h"
#include "platform/DecimalText.h"
#include "platform/DefaultsStore.h"

#include <QPointer>
#include <cmath>

namespace {

constexpr quint64 comparedModifiers =
    ModifierFlag::shift | ModifierFlag::control | ModifierFlag::option | ModifierFlag::command;
constexpr quint64 deviceIndependentMask = 0xFFFF0000;

HotkeyConfig storedConfig(const DefaultsStore &suite, const QString &key, const HotkeyConfig &fallback) {
    const auto data = suite.dataValue(key);
    if (!data)
        return fallback;
    return HotkeyConfig::fromJson(*data).value_or(fallback);
}

} // namespace

HotkeyManager::HotkeyManager(Environment environment, QString storageKey, HotkeyConfig defaultConfig,
                             bool consumesEvents, QObject *parent)
    : QObject(parent)
    , m_env(environment)
    , m_storageKey(std::move(storageKey))
    , m_consumesEvents(consumesEvents)
    , m_config(storedConfig(m_env.suite, m_storageKey, defaultConfig)) {}

HotkeyManager::~HotkeyManager() {
    // The taps call back into this object; they must be gone before it is.
    m_localMonitor.reset();
    m_eventTap.reset();
}

void HotkeyManager::setConfig(const HotkeyConfig &config) {
    const bool wasArmed = m_isEnabled || m_eventTap;
    m_config = config;
    emit configChanged();
    saveHotkeyConfig();
    stopEventTap();
    if (wasArmed)
        startEventTap();
}

void HotkeyManager::saveHotkeyConfig() {
    m_env.suite.setData(m_storageKey, m_config.toJson());
}

void HotkeyManager::startEventTap() {
    if (!m_env.trust.isTrusted(false)) {
        setEnabled(false);
        return;
    }
    if (m_eventTap)
        return;

    KeyEventTap::Options options;
    options.handler = [this](const KeyEvent &event) { return handleTapEvent(event); };
    options.swallowed = swallowedCombination(m_config);
    // The tap reports its loss from inside its own event handling; disarm once that has returned.
    options.onLost = [this, guard = QPointer<HotkeyManager>(this)] {
        const KeyEventTap::Tap *lost = m_eventTap.get();
        m_env.clock.post([this, guard, lost] {
            if (guard)
                tapLost(lost);
        });
    };
    m_eventTap = m_env.eventTap.createTap(std::move(options));
    if (!m_eventTap) {
        setEnabled(false);
        return;
    }
    m_eventTap->setEnabled(true);
    setEnabled(true);

    if (m_consumesEvents) {
        m_localMonitor = m_env.localMonitor.addMonitor([this](const KeyEvent &event) {
            if (event.type != KeyEvent::Type::keyDown && event.type != KeyEvent::Type::keyUp)
                return TapDecision::pass;
            return handleTapEvent(event);
        });
    }
}

std::optional<KeyCombination> HotkeyManager::swallowedCombination(const HotkeyConfig &config) const {
    // Only what the decision can match is kept from other applications: a stored combination that also
    // asks for Caps Lock or fn never matches, so its key events pass.
    const quint64 wanted = config.modifierFlagsRaw & deviceIndependentMask;
    if (m_consumesEvents && config.kind == HotkeyConfig::Kind::combo && (wanted & ~comparedModifiers) == 0)
        return KeyCombination{config.keyCode, wanted};
    return std::nullopt;
}

bool HotkeyManager::isHeldElsewhere(const HotkeyConfig &config) const {
    const std::optional<KeyCombination> combination = swallowedCombination(config);
    return combination && m_env.eventTap.isHeldElsewhere(*combination);
}

void HotkeyManager::stopEventTap() {
    m_localMonitor.reset();
    if (m_eventTap)
        m_eventTap->setEnabled(false);
    const bool pressOutstanding = m_isPressed || m_fnWasDown;
    m_eventTap.reset();
    m_isPressed = false;
    m_fnWasDown = false;
    setEnabled(false);
    setHotkeyDown(false);
    if (pressOutstanding)
        deliverHotkeyEdge(false, std::nullopt);
}

void HotkeyManager::tapLost(const KeyEventTap::Tap *tap) {
    if (m_eventTap && m_eventTap.get() == tap)
        stopEventTap();
}

TapDecision HotkeyManager::handleTapEvent(const KeyEvent &event) {
    if (event.type == KeyEvent::Type::tapDisabledByTimeout ||
        event.type == KeyEvent::Type::tapDisabledByUserInput) {
        if (m_eventTap)
            m_eventTap->setEnabled(true);
        return TapDecision::pass;
    }
    if (m_config.kind == HotkeyConfig::Kind::combo)
        return handleComboEvent(event);
    handleFnEvent(event);
    return TapDecision::pass;
}

TapDecision HotkeyManager::handleComboEvent(const KeyEvent &event) {
    const TapDecision matched = m_consumesEvents ? TapDecision::swallow : TapDecision::pass;
    if (event.keyCode != m_config.keyCode)
        return TapDecision::pass;
    switch (event.type) {
    case KeyEvent::Type::keyUp:
        if (!m_isPressed)
            return TapDecision::pass;
        m_isPressed = false;
        deliverHotkeyEdge(false, event.timestampNs);
        return matched;
    case KeyEvent::Type::keyDown:
        if (m_isPressed)
            return matched;
        if (!modifiersMatch(event.flags) || event.autorepeat)
            return TapDecision::pass;
        m_isPressed = true;
        deliverHotkeyEdge(true, event.timestampNs);
        return matched;
    default:
        return TapDecision::pass;
    }
}

void HotkeyManager::handleFnEvent(const KeyEvent &event) {
    if (event.type != KeyEvent::Type::flagsChanged)
        return;
    const bool fnDown = event.flags & ModifierFlag::fn;
    if (fnDown == m_fnWasDown)
        return;
    m_fnWasDown = fnDown;
    deliverHotkeyEdge(fnDown, event.timestampNs);
}

quint64 HotkeyManager::wantedModifiers() const {
    return m_config.modifierFlagsRaw & deviceIndependentMask;
}

bool HotkeyManager::modifiersMatch(quint64 eventFlags) const {
    return (eventFlags & comparedModifiers) == wantedModifiers();
}

void HotkeyManager::deliverHotkeyEdge(bool pressed, std::optional<quint64> timestampNs) {
    const double receivedUptime = m_env.clock.now();
    // Always a hop through the main queue, so the owner's callback never runs inside the tap.
    m_env.clock.post([guard = QPointer<HotkeyManager>(this), pressed, timestampNs, receivedUptime] {
        if (guard)
            guard->deliverHotkeyOnMain(pressed, timestampNs, receivedUptime);
    });
}

void HotkeyManager::deliverHotkeyOnMain(bool pressed, std::optional<quint64> timestampNs,
                                        double receivedUptime) {
    const double delayMs = (m_env.clock.now() - receivedUptime) * 1000.0;
    m_env.diagnostics.logPasteDiagnostic(
        QStringLiteral("hotkey_delivered"), std::nullopt,
        {
            {QStringLiteral("pressed"), DiagnosticsLog::boolText(pressed)},
            {QStringLiteral("binding"), m_storageKey},
            {QStringLiteral("event_timestamp_ns"), QString::number(timestampNs.value_or(0))},
            {QStringLiteral("received_uptime"), DecimalText::fromDouble(receivedUptime)},
            {QStringLiteral("queue_delay_ms"), QString::number(qint64(std::trunc(delayMs)))},
        });
    setHotkeyDown(pressed);
    const auto &callback = pressed ? m_onPress : m_onRelease;
    if (callback)
        callback();
}

void HotkeyManager::setEnabled(bool enabled) {
    if (m_isEnabled == enabled)
        return;
    m_isEnabled = enabled;
    emit isEnabledChanged();
}

void HotkeyManager::setHotkeyDown(bool down) {
    if (m_isHotkeyDown == down)
        return;
    m_isHotkeyDown = down;
    emit isHotkeyDownChanged();
}

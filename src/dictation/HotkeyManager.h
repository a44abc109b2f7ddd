// SPDX-License-Identifier: MIT
#pragma once

#include "dictation/HotkeyConfig.h"
#include "platform/KeyEventTap.h"
#include "platform/LocalKeyMonitor.h"

#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class AccessibilityTrust;
class Clock;
class DefaultsStore;
class DiagnosticsLog;

// Watches the session's keyboard for one shortcut and reports its press and release on the main
// thread. Every press is followed by exactly one release, also when the shortcut is disarmed while held.
class HotkeyManager final : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isEnabled READ isEnabled NOTIFY isEnabledChanged)
    Q_PROPERTY(bool isHotkeyDown READ isHotkeyDown NOTIFY isHotkeyDownChanged)

public:
    struct Environment {
        DefaultsStore &suite;
        Clock &clock;
        KeyEventTap &eventTap;
        LocalKeyMonitor &localMonitor;
        AccessibilityTrust &trust;
        DiagnosticsLog &diagnostics;
    };

    HotkeyManager(Environment environment, QString storageKey, HotkeyConfig defaultConfig,
                  bool consumesEvents, QObject *parent = nullptr);
    ~HotkeyManager() override;
    Q_DISABLE_COPY_MOVE(HotkeyManager)

    const HotkeyConfig &config() const { return m_config; }
    // Stores and saves the shortcut, releases an outstanding press, and re-arms when armed before.
    void setConfig(const HotkeyConfig &config);
    bool isEnabled() const { return m_isEnabled; }
    bool isHotkeyDown() const { return m_isHotkeyDown; }
    const QString &storageKey() const { return m_storageKey; }
    bool consumesEvents() const { return m_consumesEvents; }
    // Whether another application holds what this manager would keep from the others for `config`, so
    // that it could never be armed.
    bool isHeldElsewhere(const HotkeyConfig &config) const;

    void setOnPress(std::function<void()> callback) { m_onPress = std::move(callback); }
    void setOnRelease(std::function<void()> callback) { m_onRelease = std::move(callback); }

    void startEventTap();
    void stopEventTap();
    void saveHotkeyConfig();

    // Decides one key event; allocates nothing.
    TapDecision handleTapEvent(const KeyEvent &event);

signals:
    void configChanged();
    void isEnabledChanged();
    void isHotkeyDownChanged();

private:
    // The combination kept from other applications while armed with `config`, if any.
    std::optional<KeyCombination> swallowedCombination(const HotkeyConfig &config) const;
    TapDecision handleComboEvent(const KeyEvent &event);
    void handleFnEvent(const KeyEvent &event);
    // The configuration's device-independent modifier bits.
    quint64 wantedModifiers() const;
    bool modifiersMatch(quint64 eventFlags) const;
    void deliverHotkeyEdge(bool pressed, std::optional<quint64> timestampNs);
    void deliverHotkeyOnMain(bool pressed, std::optional<quint64> timestampNs, double receivedUptime);
    void tapLost(const KeyEventTap::Tap *tap);
    void setEnabled(bool enabled);
    void setHotkeyDown(bool down);

    Environment m_env;
    QString m_storageKey;
    bool m_consumesEvents;
    HotkeyConfig m_config;
    bool m_isEnabled = false;
    bool m_isHotkeyDown = false;
    bool m_isPressed = false;
    bool m_fnWasDown = false;
    std::function<void()> m_onPress;
    std::function<void()> m_onRelease;
    std::unique_ptr<KeyEventTap::Tap> m_eventTap;
    std::unique_ptr<LocalKeyMonitor::Token> m_localMonitor;
};

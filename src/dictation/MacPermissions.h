// SPDX-License-Identifier: MIT
#pragma once

#include "platform/BundleInfo.h"

#include <QObject>

class AccessibilityTrust;
class MicrophoneAuthorization;
class Workspace;

// The two grants dictation needs, microphone capture and Accessibility trust, as observable flags,
// and the flows that ask the user for them.
class MacPermissions final : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool micGranted READ micGranted NOTIFY micGrantedChanged)
    Q_PROPERTY(bool accessibilityGranted READ accessibilityGranted NOTIFY accessibilityGrantedChanged)

public:
    MacPermissions(MicrophoneAuthorization &microphone, AccessibilityTrust &trust, Workspace &workspace,
                   BundleInfo bundle, QObject *parent = nullptr);
    Q_DISABLE_COPY_MOVE(MacPermissions)

    bool micGranted() const { return m_micGranted; }
    bool accessibilityGranted() const { return m_accessibilityGranted; }

    void refreshPermissions();
    void requestMicrophone();
    void requestAccessibility();
    void openPrivacyPane(const QString &anchor);

signals:
    // Emitted on every assignment, also when the value stays the same.
    void micGrantedChanged();
    void accessibilityGrantedChanged();

private:
    void setMicGranted(bool granted);
    void setAccessibilityGranted(bool granted);
    void activateApplication();

    MicrophoneAuthorization &m_microphone;
    AccessibilityTrust &m_trust;
    Workspace &m_workspace;
    const BundleInfo m_bundle;
    bool m_micGranted = false;
    bool m_accessibilityGranted = false;
};

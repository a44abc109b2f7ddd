// SPDX-License-Identifier: MIT
#include "dictation/MacPermissions.h"

#include "platform/AccessibilityTrust.h"
#include "platform/MicrophoneAuthorization.h"
#include "platform/Workspace.h"

#include <QCoreApplication>
#include <QPointer>
#include <QUrl>

MacPermissions::MacPermissions(MicrophoneAuthorization &microphone, AccessibilityTrust &trust,
                               Workspace &workspace, BundleInfo bundle, QObject *parent)
    : QObject(parent)
    , m_microphone(microphone)
    , m_trust(trust)
    , m_workspace(workspace)
    , m_bundle(std::move(bundle)) {}

void MacPermissions::refreshPermissions() {
    setMicGranted(m_microphone.status() == MicrophoneAuthorization::Status::Authorized);
    setAccessibilityGranted(m_trust.isTrusted(false));
}

void MacPermissions::requestMicrophone() {
    activateApplication();
    switch (m_microphone.status()) {
    case MicrophoneAuthorization::Status::NotDetermined:
        // The answer may come on another thread; the flag is only touched on the main thread, and
        // not at all once this object is gone.
        m_microphone.request([self = QPointer<MacPermissions>(this)](bool granted) {
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [self, granted] {
                    if (self)
                        self->setMicGranted(granted);
                },
                Qt::QueuedConnection);
        });
        break;
    case MicrophoneAuthorization::Status::Authorized:
        setMicGranted(true);
        break;
    case MicrophoneAuthorization::Status::Denied:
    case MicrophoneAuthorization::Status::Restricted:
        openPrivacyPane(QStringLiteral("Privacy_Microphone"));
        break;
    }
}

void MacPermissions::requestAccessibility() {
    activateApplication();
    // No recorded grant to reset first: the desktop keeps none per application (its accessibility switch
    // is the grant), so the macOS reset tool has nothing to do here and is not run.
    setAccessibilityGranted(m_trust.isTrusted(true));
}

void MacPermissions::openPrivacyPane(const QString &anchor) {
    const QUrl url(QStringLiteral("x-apple.systempreferences:com.apple.preference.security?") + anchor,
                   QUrl::StrictMode);
    if (url.isValid())
        m_workspace.openURL(url);
}

void MacPermissions::setMicGranted(bool granted) {
    m_micGranted = granted;
    emit micGrantedChanged();
}

void MacPermissions::setAccessibilityGranted(bool granted) {
    m_accessibilityGranted = granted;
    emit accessibilityGrantedChanged();
}

void MacPermissions::activateApplication() {
    RunningApplication self;
    self.processId = m_bundle.processId;
    if (!m_bundle.bundleIdentifier.isEmpty())
        self.bundleIdentifier = m_bundle.bundleIdentifier;
    m_workspace.activate(self);
}

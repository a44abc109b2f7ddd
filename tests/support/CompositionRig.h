// SPDX-License-Identifier: MIT
#pragma once

#include "SpeechStandIns.h"

#include <QProcess>
#include <QString>
#include <QStringList>
#include <memory>

class AppComposition;
class AppState;

// The application's composition root over the real backends, amid the services of the test session: the
// product server (whose speech vendor and language model answer from stand-ins here), a stand-in of the
// speech service's streaming endpoint, the keyring, the X server and the virtual microphone. The settings
// point the application at them before it is built. Signs out of the keyring when it goes.
class CompositionRig final : public SpeechStandIns {
public:
    static inline const QString holdKey = QStringLiteral("Control_R");

    CompositionRig();
    ~CompositionRig();
    Q_DISABLE_COPY_MOVE(CompositionRig)

    // Starts the stand-ins and builds the composition; empty on success, else what is missing.
    QString start(bool onboardingComplete = true);
    AppComposition &app() { return *m_app; }
    AppState &state();
    // Ends the application as the process would.
    void stop();
    // Ends it and starts it again over the same settings and keyring, as the user would; true once the
    // hold-to-talk key is armed again by the session kept in the keyring.
    bool relaunch();

    // Signs a new account in through the e-mail code, as the sign-in page does, and waits until the
    // hold-to-talk key is armed.
    bool signIn(const QString &prefix);
    const QString &email() const { return m_email; }
    // Removes the session token from the keyring from another process.
    static bool removeTokenFromOutside();

    // Plays a spoken sentence into the virtual microphone and waits until it has played.
    bool speak();
    // Starts playing it; the caller keeps the event loop running until the player ends.
    std::unique_ptr<QProcess> startSpeaking() const;

private:
    bool waitUntilArmed();

    std::unique_ptr<AppComposition> m_app;
    QString m_email;
    QString m_speechFile;
};

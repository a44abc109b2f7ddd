// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>
#include <QString>
#include <QUrl>
#include <QUuid>
#include <functional>
#include <optional>

class Clock;
class DefaultsStore;
class SharedConfig;
class WebAuthentication;

// The interactive half of Google sign-in (an authorization-code request with PKCE, in the user's
// browser) and the account name the windows show. Hands a successful authorization to whoever installed
// `onGoogleAuthCode`; never talks to the product server itself. Main thread only.
class AuthManager final : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isSignedIn READ isSignedIn NOTIFY isSignedInChanged)
    Q_PROPERTY(QString displayName READ displayName NOTIFY displayNameChanged)
    Q_PROPERTY(QString errorMessage READ errorMessageText NOTIFY errorMessageChanged)
    Q_PROPERTY(bool inFlight READ inFlight NOTIFY inFlightChanged)

public:
    struct Environment {
        DefaultsStore &suite;
        const SharedConfig &config;
        WebAuthentication &web;
        const Clock &clock;
    };
    struct PkcePair {
        QString verifier;
        QString challenge;
    };
    using AuthCodeHandler =
        std::function<void(const QString &code, const QString &verifier, const QString &redirectUri)>;

    explicit AuthManager(Environment environment, QObject *parent = nullptr);
    Q_DISABLE_COPY_MOVE(AuthManager)

    bool isSignedIn() const { return m_isSignedIn; }
    const QString &displayName() const { return m_displayName; }
    const std::optional<QString> &errorMessage() const { return m_errorMessage; }
    QString errorMessageText() const { return m_errorMessage.value_or(QString()); }
    bool inFlight() const { return m_inFlight; }
    void setOnGoogleAuthCode(AuthCodeHandler handler) { m_onGoogleAuthCode = std::move(handler); }

    void startGoogleSignIn();
    void cancelGoogleSignIn();
    // The sign-in page clears a Google failure when the user turns to the e-mail road, so that its
    // error line shows that road's messages.
    void clearErrorMessage() { setErrorMessage(std::nullopt); }
    void setAccountName(const QString &name);
    void clearLocalAccount();

    // A fresh verifier (Base64url of 64 random bytes) and its S256 challenge.
    static PkcePair makePkcePair();
    static QString challengeOf(const QString &verifier);

signals:
    void isSignedInChanged();
    void displayNameChanged();
    void errorMessageChanged();
    void inFlightChanged();

private:
    struct Attempt {
        QUuid id;
        QString verifier;
        QString redirectUri;
    };

    void complete(const Attempt &attempt, const std::optional<QUrl> &callbackURL, bool cancelled,
                  const QString &errorDescription);
    void fail(const QString &message);
    void setSignedIn(bool signedIn);
    void setDisplayName(const QString &name);
    void setErrorMessage(const std::optional<QString> &message);
    void setInFlight(bool inFlight);

    Environment m_env;
    bool m_isSignedIn = false;
    QString m_displayName;
    std::optional<QString> m_errorMessage;
    bool m_inFlight = false;
    AuthCodeHandler m_onGoogleAuthCode;
    QUuid m_googleAttempt = QUuid::createUuid();
    // When the open browser session started; none while no session is open.
    std::optional<double> m_sessionOpenedAt;
};

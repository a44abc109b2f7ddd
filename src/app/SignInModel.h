// SPDX-License-Identifier: MIT
#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <functional>

class AuthManager;
class SessionService;
class Workspace;

// The sign-in page's state: consent to the terms, the e-mail address and code forms, and what the
// buttons, the waiting row and the error line show. Starts the sign-in roads; never navigates (the
// coordinator leaves the page once a session exists). Main thread only.
class SignInModel final : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool agreedToTerms READ agreedToTerms WRITE setAgreedToTerms NOTIFY changed)
    Q_PROPERTY(bool codeSent READ codeSent NOTIFY changed)
    Q_PROPERTY(QString email READ email WRITE setEmail NOTIFY changed)
    Q_PROPERTY(QString code READ code WRITE setCode NOTIFY changed)
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY changed)

public:
    struct Environment {
        AuthManager &auth;
        SessionService &session;
        // Writes the coordinator's consent flag, which the session client checks around every exchange.
        std::function<void(bool)> writeConsent;
        Workspace &workspace;
        QUrl termsURL;
        QUrl privacyURL;
    };

    static constexpr int codeLength = 6;

    explicit SignInModel(Environment environment, QObject *parent = nullptr);
    ~SignInModel() override;
    Q_DISABLE_COPY_MOVE(SignInModel)

    static bool isPlausibleEmail(const QString &email);
    // The decimal digits of the typed code, of any script, as ASCII digits; at most six.
    static QString sanitizeVerificationCode(const QString &code);

    bool agreedToTerms() const { return m_agreedToTerms; }
    bool codeSent() const { return m_codeSent; }
    const QString &email() const { return m_email; }
    const QString &code() const { return m_code; }

    bool googleEnabled() const;
    bool sendEnabled() const;
    QString sendTitle() const;
    bool verifyEnabled() const;
    QString verifyTitle() const;
    // "Enter the 6-digit code sent to …"
    QString codePrompt() const;
    bool waiting() const;
    QString waitingText() const;
    QString errorMessage() const;

    void setAgreedToTerms(bool agreed);
    void setEmail(const QString &email);
    void setCode(const QString &code);

    void startGoogleSignIn();
    void sendCode();
    void verifyCode();
    void useDifferentEmail();
    void openTerms();
    void openPrivacy();

    // The page is shown; from now on leaving it withdraws consent.
    void appear() { m_shown = true; }
    // The page went away (the step changed or the window closed): consent is withdrawn, any exchange
    // is dropped, and a page shown again starts afresh.
    void disappear();

signals:
    void changed();

private:
    QCoro::Task<> requestCode(QString address);
    QCoro::Task<> verify(QString address, QString code);
    void withdrawConsent();
    bool sessionInFlight() const;
    bool authInFlight() const;

    Environment m_env;
    QPointer<AuthManager> m_auth;
    QPointer<SessionService> m_session;
    bool m_agreedToTerms = false;
    bool m_codeSent = false;
    QString m_email;
    QString m_code;
    bool m_shown = false;
    // Which showing of the page a running code request answers.
    int m_showing = 0;
};

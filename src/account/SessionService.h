// SPDX-License-Identifier: MIT
#pragma once

#include "platform/Clock.h"

#include <QCoro/QCoroTask>
#include <QFuture>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

class DeviceIdentity;
class DeviceSessionInvalidator;
class KeychainStore;
class QNetworkAccessManager;
class QNetworkReply;
class QNetworkRequest;
class SharedConfig;

// The client of the server's identity endpoints and the keeper of the signed-in session: exchanges a
// Google code or an e-mail code for a session token, probes the session every 30 seconds, logs given-up
// tokens out on the server and signs out. Main thread only.
//
// A locked or unreachable keychain is never taken for "no token": the monitor then waits (and asks
// once per launch, from a worker thread, for the keychain to be unlocked). A sign-in whose token cannot
// be saved because the keychain is locked asks for the unlock once and saves after it. A token that sign-out
// could not delete or queue for logout is kept here and both steps are retried by every monitor cycle.
class SessionService final : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool inFlight READ inFlight WRITE setInFlight NOTIFY inFlightChanged)
    Q_PROPERTY(QString errorMessage READ errorMessageText NOTIFY errorMessageChanged)

public:
    struct Environment {
        Clock &clock;
        KeychainStore &keychain;
        DeviceSessionInvalidator &invalidator;
        const SharedConfig &config;
        const DeviceIdentity &device;
        QNetworkAccessManager &network;
    };

    SessionService(Environment environment, bool startMonitoring, QObject *parent = nullptr);
    ~SessionService() override;
    Q_DISABLE_COPY_MOVE(SessionService)

    bool inFlight() const { return m_inFlight; }
    void setInFlight(bool inFlight);
    const std::optional<QString> &errorMessage() const { return m_errorMessage; }
    QString errorMessageText() const { return m_errorMessage.value_or(QString()); }
    void setErrorMessage(const std::optional<QString> &message);
    void setOnSessionChange(std::function<void(bool)> onSessionChange);
    void setAuthAllowed(std::function<bool()> authAllowed);
    const std::optional<QString> &observedSessionToken() const { return m_observedSessionToken; }
    qint64 sessionGeneration() const { return m_sessionGeneration; }
    // Makes the reply of the exchange in flight stale (the sign-in page does this when consent is
    // withdrawn or the page is left).
    void advanceSessionGeneration() { ++m_sessionGeneration; }
    bool flushingLogouts() const { return m_flushingLogouts; }

    // Each gives the account's e-mail address from the server's reply, none on failure.
    QCoro::Task<std::optional<QString>> signInWithGoogle(QString code, QString verifier, QString redirectUri);
    QCoro::Task<bool> requestEmailCode(QString email);
    QCoro::Task<std::optional<QString>> verifyEmailCode(QString email, QString code);
    void signOut();

signals:
    void inFlightChanged();
    void errorMessageChanged();

private:
    struct HttpResponse {
        int status = 0;
        QByteArray body;
    };

    QCoro::Task<std::optional<QString>> exchangeCredential(QString path, QJsonObject body);
    QCoro::Task<HttpResponse> postJSON(QString path, QByteArray body);
    QCoro::Task<HttpResponse> authorizedGET(QString path);
    QCoro::Task<HttpResponse> performRequest(QNetworkRequest request, QByteArray method, QByteArray body);
    // One request through the network, with a timeout on the platform clock; no session rules.
    QCoro::Task<HttpResponse> send(QNetworkRequest request, QByteArray method, QByteArray body,
                                   double timeout);
    QCoro::Task<> flushPendingLogouts();
    void signOutLocally(const std::optional<QString> &message);
    void notifySessionChange(bool signedIn);
    void refreshObservedToken();

    void startMonitorCycle();
    QCoro::Task<> runMonitorCycle();
    void handleInvalidation();
    void askForUnlockOnce();
    // Asks the keychain to unlock on a worker thread; the future gives whether it can be used.
    QFuture<bool> unlockKeychain();

    // Sign-out's unfinished keychain work, kept in memory and retried.
    void queueForLogout(const QStringList &tokens);
    // Stores the pending list; when that fails, its tokens wait in memory.
    bool keepPendingLogouts(const QStringList &tokens);
    void retryUnfinishedSignOut();

    void failExchange(qint64 generation, std::exception_ptr error);

    Environment m_env;
    // Shared with running coroutines, which must not touch the service once it is gone.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    bool m_inFlight = false;
    std::optional<QString> m_errorMessage;
    std::function<void(bool)> m_onSessionChange;
    std::function<bool()> m_authAllowed = [] { return true; };
    std::optional<QString> m_observedSessionToken;
    // The keychain could not be read at construction; the first readable cycle fills the token in.
    bool m_observedTokenUnknown = false;
    qint64 m_sessionGeneration = 0;
    bool m_flushingLogouts = false;
    bool m_monitoring = false;
    DelayedCall m_nextMonitorCycle;
    QList<QPointer<QNetworkReply>> m_replies;

    std::optional<QString> m_undeletedToken;
    QStringList m_unqueuedLogouts;
    bool m_unlockAsked = false;
    QFuture<bool> m_unlock;
    std::thread m_unlockThread;
};

// SPDX-License-Identifier: MIT
#include "account/SessionService.h"

#include "account/DeviceIdentity.h"
#include "account/DeviceSessionInvalidator.h"
#include "account/KeychainStore.h"
#include "account/SessionError.h"
#include "settings/SharedConfig.h"

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroNetworkReply>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPromise>
#include <QScopeGuard>

namespace {

// All three durations are in the clock's units: one per identity request, one per logout DELETE,
// and one as the pause between monitor cycles.
constexpr double requestTimeout = 60.0;
constexpr double logoutTimeout = 10.0;
constexpr double monitorInterval = 30.0;
// Identity replies are a few hundred bytes; anything this large is not one of them.
constexpr qint64 maxReplyBytes = 1 << 20;

// Sent as `consentVersion` with every credential exchange through `withConsent`.
const QString consentVersion = QStringLiteral("2026-07-13");
const QString somethingWentWrong = QStringLiteral("Something went wrong. Please try again.");
const QString couldNotSaveSession =
    QStringLiteral("Quillora couldn't save your sign-in session. Please try again.");
const QString sessionExpired =
    QStringLiteral("This device was signed out or its session expired. Please sign in again.");
const QString tokenVanished = QStringLiteral("This device was signed out. Please sign in again.");
const QString signedInElsewhere =
    QStringLiteral("This device was signed out. You may have signed in on another "
                   "device of the same platform. Please sign in again.");
const QByteArray authorizationHeader = QByteArrayLiteral("Authorization");

// A request that got no HTTP reply (refused, timed out, given up).
class TransportFailure final : public std::exception {
public:
    const char *what() const noexcept override { return "transport failure"; }
};

struct AuthResponse {
    QString token;
    std::optional<QString> email;
};

// The token goes into an HTTP header on every later request: it must be visible ASCII.
bool isUsableToken(const QString &token) {
    if (token.isEmpty())
        return false;
    for (const QChar c : token) {
        if (c.unicode() < 0x21 || c.unicode() > 0x7e)
            return false;
    }
    return true;
}

std::optional<AuthResponse> decodeAuthResponse(const QByteArray &body) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject reply = document.object();
    // The token must be a usable string. An absent or null email gives none, and any other
    // non-string email rejects the whole reply.
    const QJsonValue token = reply.value(u"token");
    const QJsonValue email = reply.value(u"email");
    if (!token.isString() || !isUsableToken(token.toString()))
        return std::nullopt;
    if (email.isUndefined() || email.isNull())
        return AuthResponse{token.toString(), std::nullopt};
    if (!email.isString())
        return std::nullopt;
    return AuthResponse{token.toString(), email.toString()};
}

QString signInErrorMessage(const QByteArray &body, int status) {
    // Non-JSON bodies parse to an empty object and fall through to the status text. The server's
    // message is used only when both "error" and "message" are strings; otherwise a 500 gives
    // "Sign-in could not be verified (500)."
    const QJsonObject reply = QJsonDocument::fromJson(body).object();
    if (reply.value(u"error").isString() && reply.value(u"message").isString())
        return reply.value(u"message").toString();
    return QStringLiteral("Sign-in could not be verified (%1).").arg(status);
}

QString sentenceOf(const std::exception_ptr &error) {
    try {
        // A null pointer, a transport failure or any other non-`SessionError` exception shows the
        // generic sentence.
        if (error)
            std::rethrow_exception(error);
    } catch (const SessionError &failure) {
        return failure.sentence();
    } catch (...) {
    }
    return somethingWentWrong;
}

QJsonObject withConsent(QJsonObject body) {
    // The flag is sent as the string "true", not as a JSON boolean.
    body.insert(QStringLiteral("agreedToTerms"), QStringLiteral("true"));
    body.insert(QStringLiteral("consentVersion"), consentVersion);
    return body;
}

// A reply that already carries an error is about to finish; aborting it as well upsets Qt.
void abortReply(QNetworkReply *reply) {
    if (reply->isRunning() && reply->error() == QNetworkReply::NoError)
        reply->abort();
}

} // namespace

SessionService::SessionService(Environment environment, bool startMonitoring, QObject *parent)
    : QObject(parent)
    , m_env(environment) {
    const Keychain::Lookup stored = m_env.keychain.lookup(KeychainStore::sessionTokenAccount);
    m_observedTokenUnknown = stored.isUnavailable();
    if (stored.isFound())
        m_observedSessionToken = stored.value;
    connect(&m_env.invalidator, &DeviceSessionInvalidator::deviceSessionInvalidated, this, [this] {
        // Invalidation is handled in a posted call, after the current call stack unwinds. The
        // `QPointer` drops it if this service is gone by then.
        m_env.clock.post([self = QPointer(this)] {
            if (self)
                self->handleInvalidation();
        });
    });
    if (startMonitoring) {
        m_env.clock.post([self = QPointer(this)] {
            if (self)
                self->startMonitorCycle();
        });
    }
}

SessionService::~SessionService() {
    *m_alive = false;
    m_nextMonitorCycle.cancel();
    // The list is taken out first, so aborting, which can resume waiting coroutines, never
    // iterates a list being changed.
    for (const QPointer<QNetworkReply> &reply : std::exchange(m_replies, {})) {
        if (reply)
            abortReply(reply);
    }
    if (m_unlockThread.joinable()) {
        // Cancelling makes a blocked `unlock` return false, so the join does not wait on an open
        // dialog.
        m_env.keychain.cancelUnlock();
        m_unlockThread.join();
    }
}

void SessionService::setInFlight(bool inFlight) {
    if (m_inFlight == inFlight)
        return;
    m_inFlight = inFlight;
    emit inFlightChanged();
}

void SessionService::setErrorMessage(const std::optional<QString> &message) {
    if (m_errorMessage == message)
        return;
    m_errorMessage = message;
    emit errorMessageChanged();
}

void SessionService::setOnSessionChange(std::function<void(bool)> onSessionChange) {
    m_onSessionChange = std::move(onSessionChange);
}

void SessionService::setAuthAllowed(std::function<bool()> authAllowed) {
    m_authAllowed = std::move(authAllowed);
}

// Parameters are taken by value because the coroutine suspends; references could dangle by the
// time the body resumes.
QCoro::Task<std::optional<QString>> SessionService::signInWithGoogle(QString code, QString verifier,
                                                                     QString redirectUri) {
    const QJsonObject body{{QStringLiteral("provider"), QStringLiteral("google")},
                           {QStringLiteral("code"), code},
                           {QStringLiteral("verifier"), verifier},
                           {QStringLiteral("redirectUri"), redirectUri}};
    co_return co_await exchangeCredential(QStringLiteral("/api/auth"), withConsent(body));
}

QCoro::Task<std::optional<QString>> SessionService::verifyEmailCode(QString email, QString code) {
    const QJsonObject body{{QStringLiteral("email"), email}, {QStringLiteral("code"), code}};
    co_return co_await exchangeCredential(QStringLiteral("/api/email-verify"), withConsent(body));
}

QCoro::Task<bool> SessionService::requestEmailCode(QString email) {
    // Unlike the credential exchange, this request bumps no generation and does not check
    // in-flight. Only status 200 counts as accepted.
    setErrorMessage(std::nullopt);
    setInFlight(true);
    const auto alive = m_alive;
    const QByteArray body =
        QJsonDocument(QJsonObject{{QStringLiteral("email"), email}}).toJson(QJsonDocument::Compact);
    HttpResponse response;
    std::exception_ptr failure;
    try {
        response = co_await postJSON(QStringLiteral("/api/email-request"), body);
    } catch (...) {
        failure = std::current_exception();
    }
    // If the service was destroyed during the request, it returns without touching any member.
    if (!*alive)
        co_return false;
    const bool accepted = !failure && response.status == 200;
    if (!accepted)
        setErrorMessage(failure ? sentenceOf(failure) : signInErrorMessage(response.body, response.status));
    setInFlight(false);
    co_return accepted;
}

void SessionService::signOut() {
    // For example, with a locked keychain the lookup is unavailable, so the observed token is
    // queued. The remove then fails and the token is kept in `m_undeletedToken`, so
    // `refreshObservedToken` counts no session and listeners hear false.
    const Keychain::Lookup stored = m_env.keychain.lookup(KeychainStore::sessionTokenAccount);
    // While the keychain cannot be read, the token this service last saw is the one to give up.
    const std::optional<QString> token = stored.isFound()         ? std::optional(stored.value)
                                         : stored.isUnavailable() ? m_observedSessionToken
                                                                  : std::nullopt;
    if (token)
        queueForLogout({*token});
    // The flush is posted rather than awaited, so it runs after this call returns.
    m_env.clock.post([self = QPointer(this)] {
        if (self)
            self->flushPendingLogouts();
    });
    // Bumping the generation makes any exchange still in flight discard its result.
    ++m_sessionGeneration;
    setInFlight(false);
    if (!m_env.keychain.remove(KeychainStore::sessionTokenAccount) && token)
        m_undeletedToken = token;
    refreshObservedToken();
    notifySessionChange(m_observedSessionToken.has_value());
}

QCoro::Task<std::optional<QString>> SessionService::exchangeCredential(QString path, QJsonObject body) {
    // A second exchange while one is in flight is refused rather than queued.
    if (!m_authAllowed() || m_inFlight)
        co_return std::nullopt;
    // Compared after each await; any sign-out or newer exchange in between makes this result
    // stale.
    const qint64 generation = ++m_sessionGeneration;
    setErrorMessage(std::nullopt);
    setInFlight(true);

    // The device description is sent as a nested object, for example
    // `{"id":…,"name":"Mac","platform":"macos"}`.
    QJsonObject device;
    const QMap<QString, QString> info = m_env.device.deviceInfo();
    for (auto entry = info.cbegin(); entry != info.cend(); ++entry)
        device.insert(entry.key(), entry.value());
    body.insert(QStringLiteral("device"), device);

    const auto alive = m_alive;
    HttpResponse response;
    std::exception_ptr failure;
    try {
        response = co_await postJSON(path, QJsonDocument(body).toJson(QJsonDocument::Compact));
    } catch (...) {
        failure = std::current_exception();
    }
    if (!*alive)
        co_return std::nullopt;
    if (failure) {
        failExchange(generation, failure);
        co_return std::nullopt;
    }
    if (generation != m_sessionGeneration)
        co_return std::nullopt;
    // Authentication may have been disallowed while waiting; the reply is then dropped without an
    // error message.
    if (!m_authAllowed()) {
        setInFlight(false);
        co_return std::nullopt;
    }
    if (response.status != 200) {
        failExchange(generation, std::make_exception_ptr(SessionError::server(
                                     signInErrorMessage(response.body, response.status))));
        co_return std::nullopt;
    }
    const std::optional<AuthResponse> reply = decodeAuthResponse(response.body);
    if (!reply) {
        failExchange(generation, nullptr);
        co_return std::nullopt;
    }
    // Saving replaces whatever an earlier sign-out could not delete.
    bool saved = m_env.keychain.keychainSave(KeychainStore::sessionTokenAccount, reply->token);
    // The unlock runs on a worker thread, and awaiting its future keeps this thread responsive.
    // Both the alive flag and the generation are checked again afterwards, because the dialog can
    // stay up for a long time.
    if (!saved && m_env.keychain.lookup(KeychainStore::sessionTokenAccount).isUnavailable()) {
        // The user is signing in right now: a locked keychain is asked to unlock, once for this attempt.
        const bool unlocked = co_await unlockKeychain();
        if (!*alive)
            co_return std::nullopt;
        if (generation != m_sessionGeneration)
            co_return std::nullopt;
        saved = unlocked && m_env.keychain.keychainSave(KeychainStore::sessionTokenAccount, reply->token);
    }
    // A successful save overwrote the token sign-out could not delete, so it no longer needs
    // tracking.
    if (saved)
        m_undeletedToken.reset();
    // Listeners are told the outcome even when saving failed; in that case they hear false.
    refreshObservedToken();
    notifySessionChange(m_observedSessionToken.has_value());
    // Success is judged by reading the token back, not by the save's return value.
    if (*alive && m_env.keychain.keychainRead(KeychainStore::sessionTokenAccount)) {
        setInFlight(false);
        co_return reply->email;
    }
    if (*alive)
        failExchange(generation, std::make_exception_ptr(SessionError::server(couldNotSaveSession)));
    co_return std::nullopt;
}

void SessionService::failExchange(qint64 generation, std::exception_ptr error) {
    // A stale generation belongs to an operation that was superseded. Its failure must not
    // overwrite the newer operation's message or in-flight state.
    if (generation != m_sessionGeneration)
        return;
    setErrorMessage(sentenceOf(error));
    setInFlight(false);
}

QCoro::Task<SessionService::HttpResponse> SessionService::postJSON(QString path, QByteArray body) {
    QNetworkRequest request(m_env.config.backendEndpoint(path));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    co_return co_await performRequest(request, QByteArrayLiteral("POST"), body);
}

QCoro::Task<SessionService::HttpResponse> SessionService::authorizedGET(QString path) {
    QNetworkRequest request(m_env.config.backendEndpoint(path));
    // Always goes to the network, so a cached reply cannot hide a revoked session. Without a
    // stored token the request is sent unauthenticated.
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    if (const std::optional<QString> token = m_env.keychain.keychainRead(KeychainStore::sessionTokenAccount))
        request.setRawHeader(authorizationHeader, QByteArrayLiteral("Bearer ") + token->toUtf8());
    co_return co_await performRequest(request, QByteArrayLiteral("GET"), {});
}

QCoro::Task<SessionService::HttpResponse> SessionService::performRequest(QNetworkRequest request,
                                                                         QByteArray method, QByteArray body) {
    const HttpResponse response = co_await send(request, method, body, requestTimeout);
    // Signs out only when the rejected header carries the token that is still stored. A 401 for a
    // token already replaced by a newer sign-in is ignored; POSTs carry no such header and never
    // trigger this.
    if (response.status == 401 && request.hasRawHeader(authorizationHeader)) {
        const std::optional<QString> token = m_env.keychain.keychainRead(KeychainStore::sessionTokenAccount);
        if (token && request.rawHeader(authorizationHeader) == QByteArrayLiteral("Bearer ") + token->toUtf8())
            signOutLocally(sessionExpired);
    }
    co_return response;
}

QCoro::Task<SessionService::HttpResponse> SessionService::send(QNetworkRequest request, QByteArray method,
                                                               QByteArray body, double timeout) {
    const auto alive = m_alive;
    // Any method other than "POST" or "GET" is sent as a DELETE.
    QNetworkReply *started = method == "POST"  ? m_env.network.post(request, body)
                             : method == "GET" ? m_env.network.get(request)
                                               : m_env.network.deleteResource(request);
    const QPointer<QNetworkReply> reply = started;
    // Schedules the reply's deletion on every exit, including the throws below.
    const auto release = qScopeGuard([reply] {
        if (reply)
            reply->deleteLater();
    });
    // Tracked so the destructor can abort it. It is removed only after a successful resume, since
    // after destruction the list is gone.
    m_replies.append(reply);
    auto timedOut = std::make_shared<bool>(false);
    auto oversized = std::make_shared<bool>(false);
    connect(started, &QNetworkReply::readyRead, started, [started, oversized] {
        // For example, 1,048,577 buffered bytes exceed the 1,048,576-byte limit. The reply is
        // aborted and any status is then returned with an empty body.
        if (started->bytesAvailable() > maxReplyBytes) {
            *oversized = true;
            abortReply(started);
        }
    });
    DelayedCall timer = m_env.clock.postAfter(timeout, [reply, timedOut] {
        *timedOut = true;
        if (reply)
            abortReply(reply);
    });
    co_await started;
    timer.cancel();
    // A destroyed service or a deleted reply ends the request as a transport failure.
    if (!*alive || !reply)
        throw TransportFailure();
    m_replies.removeAll(reply);

    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // No status with a timeout or network error is a transport failure. No status with no error is
    // reported as a bad response.
    if (!status.isValid()) {
        if (*timedOut || reply->error() != QNetworkReply::NoError)
            throw TransportFailure();
        throw SessionError::server(QStringLiteral("Bad response."));
    }
    co_return HttpResponse{status.toInt(), *oversized ? QByteArray() : reply->readAll()};
}

QCoro::Task<> SessionService::flushPendingLogouts() {
    // Only one flush runs at a time; a call during a flush returns at once.
    if (m_flushingLogouts)
        co_return;
    m_flushingLogouts = true;
    const auto alive = m_alive;
    // Merges the stored list, which is treated as empty while the keychain is unavailable, with
    // the tokens that could not be stored. The merged list is deduplicated.
    QStringList snapshot = m_env.keychain.lookupPendingLogouts().value_or(QStringList());
    snapshot += m_unqueuedLogouts;
    snapshot.removeDuplicates();
    for (const QString &token : std::as_const(snapshot)) {
        QNetworkRequest request(m_env.config.backendEndpoint(QStringLiteral("/api/session")));
        request.setRawHeader(authorizationHeader, QByteArrayLiteral("Bearer ") + token.toUtf8());
        int status = 0;
        try {
            status = (co_await send(request, QByteArrayLiteral("DELETE"), {}, logoutTimeout)).status;
        } catch (...) {
        }
        if (!*alive)
            co_return;
        // 200 and 401 both mean the server no longer holds the session. Any other status, or 0
        // after a transport failure, keeps the token for the next flush. For example, `["a","b"]`
        // with 200 and 503 leaves only "b".
        if (status != 200 && status != 401)
            continue;
        m_unqueuedLogouts.removeAll(token);
        // Re-read after the await, because tokens may have been queued meanwhile; only the
        // finished token is taken out.
        if (std::optional<QStringList> pending = m_env.keychain.lookupPendingLogouts()) {
            pending->removeAll(token);
            keepPendingLogouts(*pending);
        }
    }
    m_flushingLogouts = false;
}

void SessionService::signOutLocally(const std::optional<QString> &message) {
    // Drops any exchange in flight. Unlike `signOut`, it queues no server logout.
    ++m_sessionGeneration;
    setInFlight(false);
    const std::optional<QString> token = m_env.keychain.keychainRead(KeychainStore::sessionTokenAccount);
    if (!m_env.keychain.remove(KeychainStore::sessionTokenAccount) && token)
        m_undeletedToken = token;
    refreshObservedToken();
    notifySessionChange(m_observedSessionToken.has_value());
    // Set last; a null message clears any earlier error.
    setErrorMessage(message);
}

void SessionService::notifySessionChange(bool signedIn) {
    if (m_onSessionChange)
        m_onSessionChange(signedIn);
}

void SessionService::refreshObservedToken() {
    const Keychain::Lookup stored = m_env.keychain.lookup(KeychainStore::sessionTokenAccount);
    // A token that sign-out could not delete yet no longer counts as a session.
    if (stored.isFound() && stored.value != m_undeletedToken)
        m_observedSessionToken = stored.value;
    else
        m_observedSessionToken.reset();
}

void SessionService::startMonitorCycle() {
    // A plain entry point for callbacks. The task runs until its first suspension and is not
    // awaited.
    runMonitorCycle();
}

QCoro::Task<> SessionService::runMonitorCycle() {
    const auto alive = m_alive;
    retryUnfinishedSignOut();
    const Keychain::Lookup stored = m_env.keychain.lookup(KeychainStore::sessionTokenAccount);
    if (stored.isUnavailable()) {
        // Whether a token is stored is unknown: nothing is signed out on that account.
        askForUnlockOnce();
    } else {
        // The first readable cycle after an unavailable start adopts a stored token and reports a
        // session.
        if (std::exchange(m_observedTokenUnknown, false) && stored.isFound()) {
            m_observedSessionToken = stored.value;
            notifySessionChange(true);
        }
        // A token this service saw, now absent from a readable keychain, means another party
        // signed the device out. The lookup above stays absent, so no GET follows.
        if (m_observedSessionToken && stored.isAbsent())
            signOutLocally(tokenVanished);
        if (stored.isFound()) {
            try {
                // Only the 401 handling inside the request matters here. Every other result or
                // failure is ignored.
                co_await authorizedGET(QStringLiteral("/api/session"));
            } catch (...) {
            }
            if (!*alive)
                co_return;
        }
    }
    co_await flushPendingLogouts();
    if (!*alive)
        co_return;
    // The next cycle is scheduled only after this one ends, so cycles never overlap. The
    // destructor cancels it before `this` goes away.
    m_nextMonitorCycle = m_env.clock.postAfter(monitorInterval, [this] { startMonitorCycle(); });
}

void SessionService::handleInvalidation() {
    // A readable keychain that still holds a token, such as a newer session, or an unavailable
    // keychain means there is nothing to sign out.
    if (!m_env.keychain.lookup(KeychainStore::sessionTokenAccount).isAbsent())
        return;
    // The token that sign-out could not delete was rejected and removed: the user is signed out already.
    if (std::exchange(m_undeletedToken, std::nullopt))
        return;
    signOutLocally(signedInElsewhere);
}

void SessionService::askForUnlockOnce() {
    // Asks at most once over this service's lifetime; the answer is not awaited.
    if (!std::exchange(m_unlockAsked, true))
        unlockKeychain();
}

// One question at a time: a caller while the keychain's dialog is up waits for the same answer.
QFuture<bool> SessionService::unlockKeychain() {
    if (m_unlockThread.joinable()) {
        if (!m_unlock.isFinished())
            return m_unlock;
        // A finished thread must be joined before being replaced; assigning over a joinable
        // `std::thread` terminates the program.
        m_unlockThread.join();
    }
    QPromise<bool> promise;
    m_unlock = promise.future();
    // The keychain is captured by reference; the destructor joins this thread before the service
    // and its environment go away.
    m_unlockThread = std::thread([&keychain = m_env.keychain, promise = std::move(promise)]() mutable {
        promise.start();
        promise.addResult(keychain.unlock());
        promise.finish();
    });
    return m_unlock;
}

void SessionService::queueForLogout(const QStringList &tokens) {
    std::optional<QStringList> pending = m_env.keychain.lookupPendingLogouts();
    // While the keychain is unavailable, tokens wait only in memory until a later retry.
    if (!pending) {
        m_unqueuedLogouts += tokens;
        m_unqueuedLogouts.removeDuplicates();
        return;
    }
    *pending += tokens;
    pending->removeDuplicates();
    // When storing fails, `keepPendingLogouts` has already moved the whole list into memory.
    if (keepPendingLogouts(*pending)) {
        for (const QString &token : tokens)
            m_unqueuedLogouts.removeAll(token);
    }
}

bool SessionService::keepPendingLogouts(const QStringList &tokens) {
    if (m_env.keychain.storePendingLogouts(tokens))
        return true;
    // A failed save has removed the stored list as well, so all of it waits here.
    m_unqueuedLogouts += tokens;
    m_unqueuedLogouts.removeDuplicates();
    return false;
}

void SessionService::retryUnfinishedSignOut() {
    if (m_undeletedToken) {
        const Keychain::Lookup stored = m_env.keychain.lookup(KeychainStore::sessionTokenAccount);
        // A still-stored undeleted token gets another remove attempt. A different or absent token
        // in a readable keychain ends the tracking, and an unavailable keychain keeps it.
        if (stored.isFound() && stored.value == *m_undeletedToken) {
            if (m_env.keychain.remove(KeychainStore::sessionTokenAccount))
                m_undeletedToken.reset();
        } else if (!stored.isUnavailable()) {
            m_undeletedToken.reset();
        }
    }
    if (!m_unqueuedLogouts.isEmpty())
        queueForLogout(QStringList(m_unqueuedLogouts));
}

// SPDX-License-Identifier: MIT
#include "speech/SpeechCredentialProvider.h"

#include "account/DeviceSessionInvalidator.h"
#include "account/KeychainStore.h"
#include "platform/Clock.h"
#include "platform/DefaultsStore.h"
#include "platform/EnumText.h"
#include "platform/SuiteKeys.h"
#include "settings/SharedConfig.h"
#include "speech/ProviderError.h"
#include "speech/TransportError.h"

#include <QCoro/QCoroNetworkReply>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QScopeGuard>
#include <cmath>
#include <coroutine>
#include <limits>
#include <vector>

namespace {

// Starting value for both the cache expiry and the prewarm gate, so the first check always counts
// as expired or due.
constexpr double distantPast = -std::numeric_limits<double>::infinity();
constexpr double refreshWindow = 30.0;
constexpr double handOutCutoff = 5.0;
constexpr double prewarmSpacing = 15.0;
constexpr double requestTimeout = 15.0;

// The whole reply is required: a member of the wrong type or a fractional lifetime is not a token.
std::optional<SpeechCredential> decodeToken(const QByteArray &body, qint64 &expiresInSeconds) {
    const QJsonObject reply = QJsonDocument::fromJson(body).object();
    const QJsonValue provider = reply.value(u"provider");
    const QJsonValue token = reply.value(u"token");
    const QJsonValue expires = reply.value(u"expiresInSeconds");
    if (!provider.isString() || !token.isString() || !expires.isDouble())
        return std::nullopt;
    const double lifetime = expires.toDouble();
    // Lifetimes with a fraction, or beyond 9.0e15 in magnitude, are rejected before the conversion
    // to qint64.
    if (std::trunc(lifetime) != lifetime || std::abs(lifetime) > 9.0e15)
        return std::nullopt;
    const auto service = EnumText::fromString<SharedConfig::TranscriptionProvider>(provider.toString());
    // A lifetime of 5 seconds or less would already lie inside the hand-out cutoff, so it is
    // refused like an unknown provider or an empty token.
    if (!service || token.toString().isEmpty() || lifetime <= 5)
        return std::nullopt;
    expiresInSeconds = qint64(lifetime);
    return SpeechCredential{*service, token.toString(), true};
}

QString serverErrorMessage(const QByteArray &body, int status) {
    const QJsonObject reply = QJsonDocument::fromJson(body).object();
    // The server's message is used only when both `error` and `message` are strings; otherwise a
    // 503 reply reads "Couldn't start dictation (503).".
    if (reply.value(u"error").isString() && reply.value(u"message").isString())
        return reply.value(u"message").toString();
    return QStringLiteral("Couldn't start dictation (%1).").arg(status);
}

} // namespace

// The one request in progress, shared by everyone awaiting a credential until it settles.
class SpeechCredentialProvider::InFlightFetch final {
public:
    // Lets `credential` tell this fetch from a newer one started after an `invalidate`.
    const QUuid id = QUuid::createUuid();
    bool cancelled = false;
    bool timedOut = false;
    QPointer<QNetworkReply> reply;

    void cancel() {
        cancelled = true;
        abortReply();
    }

    // A reply that already carries an error is about to finish; aborting it as well upsets Qt.
    void abortReply() {
        if (reply && reply->isRunning() && reply->error() == QNetworkReply::NoError)
            reply->abort();
    }

    // Waiters are moved out before any resume, so the member is empty and each waiter is resumed
    // exactly once. A caller that awaits after this sees `await_ready` true and does not suspend.
    void settle(std::optional<SpeechCredential> credential, std::exception_ptr error) {
        m_credential = std::move(credential);
        m_error = std::move(error);
        m_settled = true;
        const std::vector<std::coroutine_handle<>> waiters = std::move(m_waiters);
        for (std::coroutine_handle<> waiter : waiters)
            waiter.resume();
    }

    struct Awaiter {
        InFlightFetch &fetch;
        bool await_ready() const noexcept { return fetch.m_settled; }
        void await_suspend(std::coroutine_handle<> waiter) { fetch.m_waiters.push_back(waiter); }
        void await_resume() const noexcept {}
    };
    Awaiter operator co_await() { return Awaiter{*this}; }

    // Valid only after `settle`; when no error was stored, a credential always was.
    SpeechCredential result() const {
        if (m_error)
            std::rethrow_exception(m_error);
        return *m_credential;
    }

private:
    bool m_settled = false;
    std::optional<SpeechCredential> m_credential;
    std::exception_ptr m_error;
    std::vector<std::coroutine_handle<>> m_waiters;
};

SpeechCredentialProvider::SpeechCredentialProvider(Environment environment, QObject *parent)
    : QObject(parent)
    , m_env(environment)
    , m_cachedExpiry(distantPast)
    , m_nextPrewarmAttempt(distantPast) {}

SpeechCredentialProvider::~SpeechCredentialProvider() {
    if (m_inFlightFetch)
        std::exchange(m_inFlightFetch, nullptr)->cancel();
}

// Example with expiry at 100: at 60 the cached credential is returned; at 72 it is returned and a
// prewarm is posted; at 96 nothing is returned.
std::optional<SpeechCredential> SpeechCredentialProvider::cachedCredential() {
    if (!m_cached)
        return std::nullopt;
    const double now = m_env.clock.now();
    if (now >= m_cachedExpiry - handOutCutoff)
        return std::nullopt;
    if (now >= m_cachedExpiry - refreshWindow) {
        // Posted rather than run inline, so the fetch starts outside this call; the guard skips it
        // if the provider is gone by then.
        m_env.clock.post([self = QPointer(this)] {
            if (self)
                self->prewarm();
        });
    }
    return m_cached;
}

void SpeechCredentialProvider::prewarm() {
    const double now = m_env.clock.now();
    // Nothing to do while a usable credential is outside the refresh window.
    if (m_cached && !m_cached->token.isEmpty() && now < m_cachedExpiry - refreshWindow)
        return;
    if (m_inFlightFetch || now < m_nextPrewarmAttempt)
        return;
    // No fetch is tried without a stored session token, and the spacing is not consumed in that
    // case.
    if (!m_env.keychain.keychainRead(KeychainStore::sessionTokenAccount))
        return;
    // At most one prewarm attempt every 15 seconds, whether or not the attempt succeeds.
    m_nextPrewarmAttempt = now + prewarmSpacing;
    m_env.clock.post([self = QPointer(this)] {
        if (!self)
            return;
        // The credential lands in the cache; the result and any failure are of no use here.
        [](QCoro::Task<SpeechCredential> request) -> QCoro::Task<> {
            try {
                co_await request;
            } catch (...) {
            }
        }(self->credential());
    });
}

QCoro::Task<SpeechCredential> SpeechCredentialProvider::credential() {
    // Every caller during one request awaits the same fetch; only the caller that found none
    // starts it.
    std::shared_ptr<InFlightFetch> fetch = m_inFlightFetch;
    const bool startedHere = !fetch;
    if (startedHere) {
        fetch = std::make_shared<InFlightFetch>();
        m_inFlightFetch = fetch;
        runFetch(fetch);
    }
    QPointer self(this);
    co_await *fetch;
    // The id check keeps a fetch that finishes after `invalidate` from clearing a newer fetch that
    // has replaced it.
    if (startedHere && self && self->m_inFlightFetch && self->m_inFlightFetch->id == fetch->id)
        self->m_inFlightFetch.reset();
    co_return fetch->result();
}

void SpeechCredentialProvider::invalidate() {
    const std::shared_ptr<InFlightFetch> fetch = std::exchange(m_inFlightFetch, nullptr);
    m_cached.reset();
    m_cachedExpiry = distantPast;
    // Resetting the gate lets the next prewarm try at once.
    m_nextPrewarmAttempt = distantPast;
    // Last, because the awaiting callers resume from inside the cancellation.
    if (fetch)
        fetch->cancel();
}

// Every outcome, credential or exception, goes through `settle`, so the waiters resume in every
// case.
QCoro::Task<> SpeechCredentialProvider::runFetch(std::shared_ptr<InFlightFetch> fetch) {
    try {
        SpeechCredential credential = co_await fetchCredential(fetch);
        fetch->settle(std::move(credential), nullptr);
    } catch (...) {
        fetch->settle(std::nullopt, std::current_exception());
    }
}

QByteArray SpeechCredentialProvider::requestBody() const {
    const std::optional<QString> provider = m_env.suite.stringValue(SuiteKeys::transcriptionProvider);
    // A missing or empty provider setting sends "{}".
    if (!provider || provider->isEmpty())
        return QByteArrayLiteral("{}");
    return QJsonDocument(QJsonObject{{QStringLiteral("provider"), *provider}}).toJson(QJsonDocument::Compact);
}

QCoro::Task<SpeechCredential>
SpeechCredentialProvider::fetchCredential(std::shared_ptr<InFlightFetch> fetch) {
    const Keychain::Lookup stored = m_env.keychain.lookup(KeychainStore::sessionTokenAccount);
    // A locked keyring and a missing token are told apart, so the overlay can say which one it is.
    if (stored.isUnavailable())
        throw ProviderError::keychainLocked();
    if (!stored.isFound())
        throw ProviderError::signedOut();
    const QString sessionToken = stored.value;

    QNetworkRequest request(m_env.config.backendEndpoint(QStringLiteral("/api/stt-token")));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    request.setRawHeader(QByteArrayLiteral("Authorization"),
                         QByteArrayLiteral("Bearer ") + sessionToken.toUtf8());

    // The expiry is counted from when the request was sent, so it errs early by the round trip.
    const double requestStart = m_env.clock.now();
    const QPointer<QNetworkReply> reply = m_env.network.post(request, requestBody());
    // The reply is released however the coroutine ends.
    const auto releaseReply = qScopeGuard([reply] {
        if (reply)
            reply->deleteLater();
    });
    fetch->reply = reply;
    // The timer holds its own reference to the fetch, so it stays valid even after the coroutine
    // ends; aborting leads to the `timedOut` branch below.
    DelayedCall timeout = m_env.clock.postAfter(requestTimeout, [fetch] {
        fetch->timedOut = true;
        fetch->abortReply();
    });
    QPointer self(this);
    co_await reply.data();
    timeout.cancel();

    // A request given up by `invalidate` (or with the provider or the network access gone) stores
    // nothing, whatever came back.
    if (!self || !reply || fetch->cancelled)
        throw TransportError::cancelled();
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // No HTTP status means no reply arrived: the timeout is reported first, then the network
    // error, and otherwise a generic server failure.
    if (!status.isValid()) {
        if (fetch->timedOut)
            throw TransportError::timedOut();
        if (reply->error() != QNetworkReply::NoError)
            throw TransportError(reply->error(), reply->errorString());
        throw ProviderError::server(QStringLiteral("Bad response from the server."));
    }

    const QByteArray body = reply->readAll();
    switch (status.toInt()) {
    case 200: {
        qint64 expiresInSeconds = 0;
        const std::optional<SpeechCredential> credential = decodeToken(body, expiresInSeconds);
        if (!credential)
            throw ProviderError::decoding();
        // The cache is filled only from a 200 reply whose body decodes fully.
        m_cached = credential;
        m_cachedExpiry = requestStart + double(expiresInSeconds);
        co_return *credential;
    }
    case 401:
        // A refused session token invalidates the device session for that token before the user is
        // told to sign in.
        m_env.invalidator.invalidateDeviceSession(sessionToken);
        throw ProviderError::signedOut();
    default:
        throw ProviderError::server(serverErrorMessage(body, status.toInt()));
    }
}

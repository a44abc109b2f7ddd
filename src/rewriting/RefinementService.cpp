// SPDX-License-Identifier: MIT
#include "rewriting/RefinementService.h"

#include "account/DeviceSessionInvalidator.h"
#include "account/KeychainStore.h"
#include "platform/Clock.h"
#include "platform/EnumText.h"
#include "rewriting/RefinementError.h"
#include "speech/TransportError.h"

#include <QCoro/QCoroNetworkReply>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QScopeGuard>

namespace {

constexpr double requestTimeout = 65.0;

QByteArray requestBody(const QString &prompt, const QString &screenText, SharedConfig::DictationMode mode) {
    QJsonObject body{{QStringLiteral("prompt"), prompt}, {QStringLiteral("mode"), EnumText::toString(mode)}};
    const QString screen = screenText.trimmed();
    if (!screen.isEmpty())
        body.insert(QStringLiteral("screen"), screen);
    return QJsonDocument(body).toJson(QJsonDocument::Compact);
}

// A reply that already carries an error is about to finish; aborting it as well upsets Qt.
void abortRunning(QNetworkReply *reply) {
    if (reply && reply->isRunning() && reply->error() == QNetworkReply::NoError)
        reply->abort();
}

} // namespace

RefinementService::RefinementService(Environment environment, QObject *parent)
    : QObject(parent)
    , m_env(environment) {}

QCoro::Task<QString> RefinementService::refine(QString prompt, QString screenText,
                                               SharedConfig::DictationMode mode) {
    const std::optional<QString> token = m_env.keychain.keychainRead(KeychainStore::sessionTokenAccount);
    if (!token)
        throw RefinementError::signedOut();

    setActiveRequests(m_activeRequests + 1);
    QPointer self(this);
    QString result;
    std::exception_ptr failure;
    try {
        result = co_await send(*token, requestBody(prompt, screenText, mode));
    } catch (...) {
        failure = std::current_exception();
    }
    if (self)
        self->setActiveRequests(self->m_activeRequests - 1);
    if (failure)
        std::rethrow_exception(failure);
    co_return result;
}

QCoro::Task<QString> RefinementService::send(QString token, QByteArray body) {
    QNetworkRequest request(m_env.config.backendEndpoint(QStringLiteral("/api/refine")));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    request.setRawHeader(QByteArrayLiteral("Authorization"), QByteArrayLiteral("Bearer ") + token.toUtf8());

    const QPointer<QNetworkReply> reply = m_env.network.post(request, body);
    const auto releaseReply = qScopeGuard([reply] {
        if (reply)
            reply->deleteLater();
    });
    auto timedOut = std::make_shared<bool>(false);
    DelayedCall timeout = m_env.clock.postAfter(requestTimeout, [reply, timedOut] {
        *timedOut = true;
        abortRunning(reply);
    });
    QPointer self(this);
    co_await reply.data();
    timeout.cancel();

    // The service or the network access went away while the request was out.
    if (!self || !reply)
        throw TransportError::cancelled();
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid()) {
        if (*timedOut)
            throw TransportError::timedOut();
        if (reply->error() != QNetworkReply::NoError)
            throw TransportError(reply->error(), reply->errorString());
        throw RefinementError::server(QStringLiteral("Bad response from the server."));
    }

    const QByteArray replyBody = reply->readAll();
    switch (status.toInt()) {
    case 200: {
        const QJsonValue text = QJsonDocument::fromJson(replyBody).object().value(u"reply");
        if (!text.isString())
            throw RefinementError::decoding();
        const QString trimmed = text.toString().trimmed();
        if (trimmed.isEmpty())
            throw RefinementError::empty();
        if (onUsed)
            onUsed();
        co_return trimmed;
    }
    case 401:
        m_env.invalidator.invalidateDeviceSession(token);
        throw RefinementError::signedOut();
    default:
        throw RefinementError::server(refineErrorMessage(replyBody, status.toInt()));
    }
}

QString RefinementService::refineErrorMessage(const QByteArray &body, int status) {
    const QJsonObject reply = QJsonDocument::fromJson(body).object();
    if (reply.value(u"error").isString() && reply.value(u"message").isString())
        return reply.value(u"message").toString();
    return QStringLiteral("Refinement request failed (%1).").arg(status);
}

void RefinementService::setActiveRequests(int count) {
    m_activeRequests = count;
    const bool inFlight = count > 0;
    if (inFlight == m_inFlight)
        return;
    m_inFlight = inFlight;
    emit inFlightChanged();
}

// SPDX-License-Identifier: MIT
#include "usage/WordUsageService.h"

#include "account/DeviceSessionInvalidator.h"
#include "account/KeychainStore.h"
#include "platform/BundleInfo.h"
#include "platform/Clock.h"
#include "platform/DefaultsStore.h"
#include "platform/JsonInteger.h"
#include "settings/SharedConfig.h"
#include "usage/UsageOutbox.h"

#include <QCoro/QCoroNetworkReply>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QScopeGuard>

namespace {

// In seconds, as the clock's postAfter takes them.
constexpr double requestTimeout = 15.0;
// Six days; prune drops older entries before every flush, whether or not they were sent.
constexpr qint64 entryLifetimeSeconds = 6 * 24 * 60 * 60;

// Base64url without padding, as the token's parts are written.
QByteArray decodeTokenPart(QByteArray part) {
    // Converts the base64url alphabet to plain base64 and pads to a multiple of 4. For example, a
    // 22-character part gets "==" and becomes 24 characters.
    part.replace('-', '+').replace('_', '/');
    while (part.size() % 4 != 0)
        part.append('=');
    // Any stray character fails the whole decoding. The empty result parses to no object, so
    // usageOwner finds no "sub".
    const auto decoded = QByteArray::fromBase64Encoding(part, QByteArray::AbortOnBase64DecodingErrors);
    return decoded ? *decoded : QByteArray();
}

} // namespace

WordUsageService::WordUsageService(Environment environment, QObject *parent)
    : QObject(parent)
    , m_env(environment) {}

std::optional<QString> WordUsageService::usageOwner(const QString &token) {
    // Empty parts are skipped, so "header.payload." yields only two parts and is rejected like any
    // other count besides three.
    const QStringList parts = token.split(u'.', Qt::SkipEmptyParts);
    if (parts.size() != 3)
        return std::nullopt;
    const QJsonValue subject =
        QJsonDocument::fromJson(decodeTokenPart(parts[1].toLatin1())).object().value(u"sub");
    if (!subject.isString())
        return std::nullopt;
    return subject.toString();
}

std::optional<QString> WordUsageService::sessionToken() const {
    return m_env.keychain.keychainRead(KeychainStore::sessionTokenAccount);
}

QString WordUsageService::appVersion() const {
    // For example, shortVersion "2.1" and build "40" give "2.1 (40)"; with neither present the
    // text is "unknown (0)".
    return QStringLiteral("%1 (%2)").arg(m_env.bundle.shortVersion.value_or(QStringLiteral("unknown")),
                                         m_env.bundle.build.value_or(QStringLiteral("0")));
}

QCoro::Task<> WordUsageService::record(qint64 words, QUuid activityID, QString mode,
                                       std::optional<qint64> audioMs, std::optional<qint64> processingMs,
                                       QString outcome, std::optional<QString> ownerToken) {
    PendingUsage::Activity activity{
        activityID.toString(QUuid::WithoutBraces).toUpper(),
        m_env.clock.wallNow().toUTC().toString(Qt::ISODate),
        QStringLiteral("macos"),
        mode,
        appVersion(),
        audioMs,
        processingMs,
        outcome,
    };
    // A word-counting session with no words is not reported. Failed and cancelled sessions are
    // reported even with zero words.
    if (words <= 0 && activity.countsWords())
        co_return;
    const std::optional<QString> token = sessionToken();
    const std::optional<QString> owner = token ? usageOwner(*token) : std::nullopt;
    // Without a session token, or with one whose owner cannot be read, the report is dropped
    // rather than queued.
    if (!owner)
        co_return;
    // When the session began under a different token than the current one, the report is dropped.
    // A report is never sent under the account that is signed in now. `token` is set here, because
    // an owner was found.
    if (ownerToken && *ownerToken != *token)
        co_return;

    UsageOutbox outbox(m_env.suite);
    QList<PendingUsage> entries = outbox.load();
    // Recording the same activity again for the same owner adds no second entry, but the outbox is
    // still saved and a flush still starts.
    const bool known = std::any_of(entries.cbegin(), entries.cend(), [&](const PendingUsage &entry) {
        return entry.owner == *owner && entry.activity.id == activity.id;
    });
    if (!known)
        entries.append(PendingUsage{*owner, words, activity});
    outbox.save(entries);
    co_await flush();
}

void WordUsageService::prune() {
    const QDateTime oldest = m_env.clock.wallNow().toUTC().addSecs(-entryLifetimeSeconds);
    UsageOutbox outbox(m_env.suite);
    QList<PendingUsage> entries = outbox.load();
    entries.removeIf([&](const PendingUsage &entry) {
        const QDateTime occurred = QDateTime::fromString(entry.activity.occurredAt, Qt::ISODate);
        return !occurred.isValid() || occurred <= oldest;
    });
    outbox.save(entries);
}

QCoro::Task<> WordUsageService::flush() {
    // The flag is static, so it is shared by every instance. A flush that starts while another
    // runs returns at once. Entries it just saved were not in the running flush's snapshot,
    // because that snapshot is taken before the first co_await, so they wait for the next flush.
    if (s_isFlushingUsage)
        co_return;
    s_isFlushingUsage = true;
    // The guard clears the flag on every exit, including the co_returns inside the loop.
    const auto clearFlag = qScopeGuard([] { s_isFlushingUsage = false; });

    // Expired entries are pruned before the snapshot, so they are never sent.
    prune();
    const std::optional<QString> token = sessionToken();
    const std::optional<QString> owner = token ? usageOwner(*token) : std::nullopt;
    if (!owner)
        co_return;

    // Entries are removed one by one as the server answers, through remove on the stored outbox,
    // not on this snapshot.
    const QList<PendingUsage> snapshot = UsageOutbox(m_env.suite).load();
    QPointer self(this);
    for (const PendingUsage &entry : snapshot) {
        // Entries of other accounts stay until that account is signed in during a flush or prune
        // drops them.
        if (entry.owner != *owner)
            continue;
        // The token is read again before each send. Signing out or switching accounts mid-flush
        // stops the loop.
        if (self->sessionToken() != token)
            co_return;
        // When a send ends the flush, that entry and all later ones stay in the outbox in order
        // for the next flush.
        if (co_await self->send(entry, *token) == Step::end || !self)
            co_return;
    }
}

QCoro::Task<WordUsageService::Step> WordUsageService::send(PendingUsage entry, QString token) {
    const bool countsWords = entry.activity.countsWords();
    QNetworkRequest request(m_env.config.backendEndpoint(countsWords ? QStringLiteral("/api/words")
                                                                     : QStringLiteral("/api/telemetry")));
    request.setRawHeader(QByteArrayLiteral("Authorization"), QByteArrayLiteral("Bearer ") + token.toUtf8());
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    const QJsonObject body{{QStringLiteral("words"), entry.words},
                           {QStringLiteral("activity"), entry.activity.toJson()}};

    const QPointer<QNetworkReply> reply =
        m_env.network.post(request, QJsonDocument(body).toJson(QJsonDocument::Compact));
    // The reply is released on every exit from send, including the early co_returns.
    const auto releaseReply = qScopeGuard([reply] {
        if (reply)
            reply->deleteLater();
    });
    // A reply that already carries an error is about to finish; aborting it as well upsets Qt.
    DelayedCall timeout = m_env.clock.postAfter(requestTimeout, [reply] {
        if (reply && reply->isRunning() && reply->error() == QNetworkReply::NoError)
            reply->abort();
    });
    QPointer self(this);
    // Suspends until the reply emits finished, whether it completes, fails or is aborted by the
    // timeout.
    co_await reply.data();
    timeout.cancel();
    // The service or the reply may have been destroyed during the wait; the entry then stays
    // queued.
    if (!self || !reply)
        co_return Step::end;

    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // No HTTP status means the request never got an answer, for example on a network error or a
    // timeout abort. The entry stays and the flush stops.
    if (!status.isValid())
        co_return Step::end;
    if (status.toInt() == 401) {
        // A 401 invalidates the device session for this token; the entry stays in the outbox.
        m_env.invalidator.invalidateDeviceSession(token);
        co_return Step::end;
    }
    // If the token changed while the request ran, the flush stops without applying counters and
    // without removing the entry.
    if (sessionToken() != token)
        co_return Step::end;
    switch (status.toInt()) {
    case 200:
        if (countsWords)
            applyCounters(reply->readAll());
        break;
    // A 400 or 403 removes the entry like a success, so a report the server refuses is not sent
    // again.
    case 400:
    case 403:
        break;
    // Any other status, for example 500, keeps the entry and ends the flush.
    default:
        co_return Step::end;
    }
    // Removes the entry from the outbox as stored now, so reports queued during the request stay.
    UsageOutbox(m_env.suite).remove(entry.owner, entry.activity.id);
    co_return Step::next;
}

void WordUsageService::applyCounters(const QByteArray &reply) {
    const QJsonObject counters = QJsonDocument::fromJson(reply).object();
    const std::optional<qint64> total = JsonInteger::read(counters.value(u"total"));
    const std::optional<qint64> monthly = JsonInteger::read(counters.value(u"monthly"));
    // Both counters must read as integers; otherwise nothing is applied and m_onUpdate is not
    // called.
    if (!total || !monthly)
        return;
    m_env.config.applyServerUsage(total, monthly);
    if (m_onUpdate)
        m_onUpdate();
}

// SPDX-License-Identifier: MIT
#pragma once

#include "usage/PendingUsage.h"
#include "usage/SessionUsageRecorder.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QUuid>
#include <functional>
#include <optional>

class Clock;
class DefaultsStore;
class DeviceSessionInvalidator;
class KeychainStore;
class QNetworkAccessManager;
class SharedConfig;
struct BundleInfo;

// Reports every finished dictation session to the product server. Reports go to a persisted outbox
// first and are then sent one by one with the session token of the account that produced them, so
// that a failed request, a quit or a restart loses nothing. Main thread only.
class WordUsageService final : public QObject, public SessionUsageRecorder {
    Q_OBJECT

public:
    struct Environment {
        Clock &clock;
        KeychainStore &keychain;
        DeviceSessionInvalidator &invalidator;
        // The server base URL and the local word statistics.
        const SharedConfig &config;
        // The shared suite, which holds the outbox.
        DefaultsStore &suite;
        QNetworkAccessManager &network;
        const BundleInfo &bundle;
    };

    explicit WordUsageService(Environment environment, QObject *parent = nullptr);
    Q_DISABLE_COPY_MOVE(WordUsageService)

    // Queues the session's report and returns after the flush that it starts. `ownerToken` is the
    // session token captured when the session began.
    QCoro::Task<> record(qint64 words, QUuid activityID, QString mode, std::optional<qint64> audioMs,
                         std::optional<qint64> processingMs, QString outcome,
                         std::optional<QString> ownerToken = std::nullopt) override;

    // Called after the server's word counters were applied to the local statistics.
    void setOnUpdate(std::function<void()> onUpdate) { m_onUpdate = std::move(onUpdate); }

    // True while a flush runs, in this process; a flush that starts meanwhile returns at once.
    static bool isFlushingUsage() { return s_isFlushingUsage; }

    // The account that a session token belongs to: "sub" of its middle part. The signature is not checked.
    static std::optional<QString> usageOwner(const QString &token);

private:
    enum class Step { next, end };

    QCoro::Task<> flush();
    QCoro::Task<Step> send(PendingUsage entry, QString token);
    void prune();
    void applyCounters(const QByteArray &reply);
    std::optional<QString> sessionToken() const;
    QString appVersion() const;

    Environment m_env;
    std::function<void()> m_onUpdate;
    static inline bool s_isFlushingUsage = false;
};

// SPDX-License-Identifier: MIT
#pragma once

#include "rewriting/SessionRewriter.h"
#include "settings/SharedConfig.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <functional>

class Clock;
class DeviceSessionInvalidator;
class KeychainStore;
class QNetworkAccessManager;

// Client of the server's "/api/refine": one POST per screen-aware dictation, the trimmed Markdown reply
// back. Requests may overlap; the counters say how many are in progress. Main thread only.
class RefinementService final : public QObject, public SessionRewriter {
    Q_OBJECT
    Q_PROPERTY(bool inFlight READ inFlight NOTIFY inFlightChanged)

public:
    struct Environment {
        Clock &clock;
        KeychainStore &keychain;
        DeviceSessionInvalidator &invalidator;
        const SharedConfig &config;
        QNetworkAccessManager &network;
    };

    explicit RefinementService(Environment environment, QObject *parent = nullptr);
    Q_DISABLE_COPY_MOVE(RefinementService)

    bool inFlight() const { return m_inFlight; }
    int activeRequests() const { return m_activeRequests; }
    // Called after each successful, non-empty reply.
    std::function<void()> onUsed;

    // The rewritten text; fails with RefinementError or TransportError (the 65-second timeout and
    // the cancellation included).
    QCoro::Task<QString> refine(QString prompt, QString screenText,
                                SharedConfig::DictationMode mode) override;

    // The "message" of an {"error", "message"} body, else a sentence with the status.
    static QString refineErrorMessage(const QByteArray &body, int status);

signals:
    void inFlightChanged();

private:
    QCoro::Task<QString> send(QString token, QByteArray body);
    void setActiveRequests(int count);

    Environment m_env;
    bool m_inFlight = false;
    int m_activeRequests = 0;
};

// SPDX-License-Identifier: MIT
#pragma once

#include "speech/SpeechCredential.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QUuid>
#include <memory>
#include <optional>

class Clock;
class DefaultsStore;
class DeviceSessionInvalidator;
class KeychainStore;
class QNetworkAccessManager;
class SharedConfig;

// Short-lived speech-service credentials from the product server: cached until shortly before they
// expire, renewed in the background, fetched ahead of the first dictation, and one request shared by
// every caller that needs a credential at the same time. Main thread only.
class SpeechCredentialProvider final : public QObject {
    Q_OBJECT

public:
    struct Environment {
        Clock &clock;
        KeychainStore &keychain;
        DeviceSessionInvalidator &invalidator;
        const SharedConfig &config;
        // The shared suite, read for the "transcriptionProvider" override.
        const DefaultsStore &suite;
        QNetworkAccessManager &network;
    };

    explicit SpeechCredentialProvider(Environment environment, QObject *parent = nullptr);
    ~SpeechCredentialProvider() override;
    Q_DISABLE_COPY_MOVE(SpeechCredentialProvider)

    // The cached credential while it has more than 5 seconds left; within 30 seconds of expiry each
    // hand-out also asks for a background refresh.
    std::optional<SpeechCredential> cachedCredential();
    // Joins the request in progress or starts one; never reads the cache. Fails with ProviderError or
    // TransportError.
    QCoro::Task<SpeechCredential> credential();
    // Starts a background request when the cache will not last and none was tried in the last 15 seconds.
    void prewarm();
    // Forgets the credential, cancels the request in progress and lifts the prewarm spacing.
    void invalidate();

private:
    class InFlightFetch;

    QCoro::Task<> runFetch(std::shared_ptr<InFlightFetch> fetch);
    QCoro::Task<SpeechCredential> fetchCredential(std::shared_ptr<InFlightFetch> fetch);
    QByteArray requestBody() const;

    Environment m_env;
    std::optional<SpeechCredential> m_cached;
    double m_cachedExpiry;
    std::shared_ptr<InFlightFetch> m_inFlightFetch;
    double m_nextPrewarmAttempt;
};

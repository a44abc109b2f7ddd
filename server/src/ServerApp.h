// SPDX-License-Identifier: MIT
#pragma once

#include <memory>
#include <string>

class WallClock;
class ConnectionPool;
class GoogleSignIn;
class IdentityApi;
class LanguageModel;
class LegalPages;
class LoginCodes;
class Mailer;
class OutsideCalls;
class Purger;
class RateLimiter;
class RefineApi;
class Sessions;
class Settings;
class SpeechTokenApi;
class SpeechVendors;
class StopDuringStart;
class TokenSigner;
class UsageApi;
class UsageLedger;
class HttpServer;

// The whole server: storage, services and routes, built from the settings.
class ServerApp final {
public:
    // Throws std::exception with a message for the operator when the settings do not work, or when
    // `stop` ends the start.
    ServerApp(const Settings &settings, const WallClock &clock, StopDuringStart &stop);
    ~ServerApp();
    ServerApp(const ServerApp &) = delete;
    ServerApp &operator=(const ServerApp &) = delete;

    // Listens until stop() and until the requests in flight then have been answered; false when the
    // address cannot be bound.
    bool run();
    void stop();

private:
    void configureHttp(const Settings &settings);

    std::string m_dataDir;
    std::string m_listenHost;
    int m_listenPort = 0;
    std::unique_ptr<ConnectionPool> m_pool;
    std::unique_ptr<TokenSigner> m_signer;
    std::unique_ptr<Sessions> m_sessions;
    std::unique_ptr<LoginCodes> m_codes;
    std::unique_ptr<RateLimiter> m_limiter;
    std::unique_ptr<Purger> m_purger;
    std::unique_ptr<OutsideCalls> m_outsideCalls;
    std::unique_ptr<Mailer> m_mailer;
    std::unique_ptr<GoogleSignIn> m_google;
    std::unique_ptr<SpeechVendors> m_speech;
    std::unique_ptr<LanguageModel> m_model;
    std::unique_ptr<UsageLedger> m_usage;
    std::unique_ptr<IdentityApi> m_identity;
    std::unique_ptr<SpeechTokenApi> m_speechApi;
    std::unique_ptr<RefineApi> m_refineApi;
    std::unique_ptr<UsageApi> m_usageApi;
    std::unique_ptr<LegalPages> m_legal;
    std::unique_ptr<HttpServer> m_http;
};

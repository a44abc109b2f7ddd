// SPDX-License-Identifier: MIT
#include "ServerApp.h"

#include "ApiError.h"
#include "ConnectionPool.h"
#include "Crypto.h"
#include "EmailAddress.h"
#include "FileMailer.h"
#include "GoogleSignIn.h"
#include "HttpReply.h"
#include "HttpServer.h"
#include "IdentityApi.h"
#include "LanguageModel.h"
#include "LegalPages.h"
#include "LoginCodes.h"
#include "Migrations.h"
#include "OutsideCalls.h"
#include "Purger.h"
#include "RateLimiter.h"
#include "RefineApi.h"
#include "Sessions.h"
#include "Settings.h"
#include "SmtpMailer.h"
#include "SpeechTokenApi.h"
#include "SpeechVendors.h"
#include "TokenSigner.h"
#include "UsageApi.h"
#include "UsageLedger.h"
#include "WallClock.h"

#include <boost/system/system_error.hpp>
#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace {

constexpr std::size_t kLargestBody = 256 * 1024;

void makeFolders(const std::string &path) {
    for (std::size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        const std::string prefix = path.substr(0, slash);
        if (mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST)
            throw std::runtime_error("cannot create " + prefix + ": " + std::strerror(errno));
        if (slash == std::string::npos)
            return;
    }
}

std::string defaultDataDir() {
    if (const char *xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg)
        return std::string(xdg) + "/quillora-server";
    if (const char *home = std::getenv("HOME"); home && *home)
        return std::string(home) + "/.local/share/quillora-server";
    throw std::runtime_error("set --data-dir (neither XDG_DATA_HOME nor HOME is set)");
}

// The signing key of the settings, else the key file of the data folder, created on first start.
std::string signingKey(const Settings &settings, const std::string &dataDir) {
    if (settings.has("signing-key")) {
        const std::string key = settings.text("signing-key");
        if (key.size() < 32)
            throw std::runtime_error("signing-key must have at least 32 characters");
        return key;
    }
    const std::string path = dataDir + "/signing.key";
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
        const std::string key = Crypto::randomBytes(32);
        const bool written = write(fd, key.data(), key.size()) == static_cast<ssize_t>(key.size());
        close(fd);
        if (!written)
            throw std::runtime_error("cannot write " + path);
        return key;
    }
    std::ifstream in(path, std::ios::binary);
    std::ostringstream key;
    key << in.rdbuf();
    if (!in || key.str().size() < 32)
        throw std::runtime_error("cannot read a key of at least 32 bytes from " + path);
    return key.str();
}

void splitListen(const std::string &listen, std::string &host, int &port) {
    const auto colon = listen.rfind(':');
    if (colon == std::string::npos || colon == 0)
        throw std::runtime_error("listen must be HOST:PORT");
    host = listen.substr(0, colon);
    if (host.size() > 2 && host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);
    try {
        port = std::stoi(listen.substr(colon + 1));
    } catch (const std::exception &) {
        port = -1;
    }
    if (port < 0 || port > 65535)
        throw std::runtime_error("listen must be HOST:PORT with a port from 0 to 65535");
}

std::unique_ptr<Mailer> makeMailer(const Settings &settings, const std::string &dataDir) {
    const std::string from = settings.has("smtp-from") ? settings.text("smtp-from") : "no-reply@localhost";
    if (!settings.has("smtp-url"))
        return std::make_unique<FileMailer>(dataDir + "/mail", from);
    const std::string url = settings.text("smtp-url");
    if (url.rfind("smtp://", 0) != 0 && url.rfind("smtps://", 0) != 0)
        throw std::runtime_error("smtp-url must start with smtp:// or smtps://");
    if (!EmailAddress::normalized(from))
        throw std::runtime_error("smtp-from must be a plain e-mail address");
    return std::make_unique<SmtpMailer>(
        url, settings.text("smtp-user"), settings.text("smtp-password"), from,
        static_cast<long>(settings.integer("vendor-timeout-seconds", 1, 120)));
}

void logRequest(const HttpRequest &request, const HttpResponse &response,
                std::chrono::duration<double> took) {
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    char line[512];
    // The path only: no query, no headers, no body.
    std::snprintf(line, sizeof line, "%04d-%02d-%02dT%02d:%02d:%02dZ %s %.200s %d %.1fms\n",
                  utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec,
                  request.method.c_str(), request.path.c_str(), response.status, took.count() * 1000);
    std::fputs(line, stderr);
}

// The body of a reply the server gives without a handler.
void errorBody(HttpResponse &response) {
    if (response.status == 404)
        HttpReply::error(response, ApiError(404, "not_found", "Not found."));
    else if (response.status == 413)
        HttpReply::error(response, ApiError::tooLarge());
    else if (response.status == 431)
        HttpReply::error(response, ApiError(431, "headers_too_large", "The request headers are too large."));
    else if (response.status == 503)
        HttpReply::busy(response); // every thread for outside calls taken, and every place to wait for one
    else if (response.status < 500)
        HttpReply::error(response, ApiError::badRequest());
    else
        HttpReply::error(response,
                         ApiError(response.status, "internal", "Something went wrong on the server."));
}

HttpServer::Options httpOptions(const Settings &settings) {
    if (settings.has("tls-cert") != settings.has("tls-key"))
        throw std::runtime_error("tls-cert and tls-key go together");
    HttpServer::Options options;
    options.workers = static_cast<std::size_t>(settings.integer("threads", 2, 4096));
    options.signInWorkers = static_cast<std::size_t>(settings.integer("sign-in-threads", 1, 4096));
    options.outsideWorkers = static_cast<std::size_t>(settings.integer("outside-threads", 1, 4096));
    options.largestBody = kLargestBody;
    options.headerTimeout = std::chrono::seconds(settings.integer("header-timeout-seconds", 1, 60));
    options.bodyTimeout = std::chrono::seconds(settings.integer("body-timeout-seconds", 1, 600));
    options.connectionsPerAddress =
        static_cast<std::size_t>(settings.integer("connections-per-address", 1, 1000000));
    options.trustedProxies = settings.list("trusted-proxies");
    options.tlsCert = settings.text("tls-cert");
    options.tlsKey = settings.text("tls-key");
    return options;
}

} // namespace

ServerApp::ServerApp(const Settings &settings, const WallClock &clock, StopDuringStart &stop) {
    m_dataDir = settings.has("data-dir") ? settings.text("data-dir") : defaultDataDir();
    makeFolders(m_dataDir);
    splitListen(settings.text("listen"), m_listenHost, m_listenPort);
    const std::string url =
        settings.has("database") ? settings.text("database") : "sqlite:" + m_dataDir + "/quillora.db";
    m_pool = std::make_unique<ConnectionPool>(
        url, settings.integer("database-connections", 1, 1000),
        std::chrono::seconds(settings.integer("database-timeout-seconds", 1, 3600)));
    Migrations::apply(*m_pool, clock.now(), stop);

    const std::string key = signingKey(settings, m_dataDir);
    const std::int64_t window = settings.integer("rate-window-seconds", 1, 86400 * 7);
    const long vendorTimeout = static_cast<long>(settings.integer("vendor-timeout-seconds", 1, 120));
    m_signer = std::make_unique<TokenSigner>(key);
    m_sessions = std::make_unique<Sessions>(*m_pool, *m_signer,
                                            settings.integer("session-idle-days", 180, 36500) * 86400);
    m_codes = std::make_unique<LoginCodes>(key, settings.integer("code-failures-per-address", 1, 1000000));
    m_limiter = std::make_unique<RateLimiter>(*m_pool, window);
    m_purger = std::make_unique<Purger>(*m_pool, clock, window);
    m_outsideCalls = std::make_unique<OutsideCalls>(
        static_cast<std::size_t>(settings.integer("outside-calls-per-account", 1, 4096)));
    m_mailer = makeMailer(settings, m_dataDir);
    m_google =
        std::make_unique<GoogleSignIn>(settings.text("google-token-url"), settings.list("google-client-ids"),
                                       settings.text("google-client-secret"), vendorTimeout);
    m_identity = std::make_unique<IdentityApi>(
        *m_pool, *m_sessions, *m_codes, *m_limiter, *m_mailer, *m_google,
        IdentityApi::Limits{settings.integer("code-lifetime-seconds", 0, 86400),
                            settings.integer("code-requests-per-address", 1, 1000000),
                            settings.integer("code-requests-per-client", 1, 1000000),
                            settings.integer("auth-requests-per-client", 1, 1000000)},
        clock);
    m_speech = std::make_unique<SpeechVendors>(
        std::vector<SpeechVendors::Vendor>{
            {"soniox", settings.text("soniox-api-url"), settings.text("soniox-api-key")},
            {"deepgram", settings.text("deepgram-api-url"), settings.text("deepgram-api-key")}},
        settings.text("stt-default-provider"), settings.integer("stt-token-lifetime-seconds", 60, 86400),
        vendorTimeout, clock);
    m_model = std::make_unique<LanguageModel>(
        settings.text("llm-url"), settings.text("llm-model"), settings.text("llm-api-key"),
        static_cast<long>(settings.integer("llm-timeout-seconds", 1, 64)));
    m_usage = std::make_unique<UsageLedger>(*m_pool);
    m_speechApi =
        std::make_unique<SpeechTokenApi>(*m_sessions, *m_limiter, *m_speech, *m_outsideCalls,
                                         settings.integer("stt-requests-per-account", 1, 1000000), clock);
    m_refineApi =
        std::make_unique<RefineApi>(*m_sessions, *m_limiter, *m_model, *m_outsideCalls,
                                    settings.integer("refine-requests-per-account", 1, 1000000), clock);
    m_usageApi = std::make_unique<UsageApi>(*m_sessions, *m_usage, *m_limiter,
                                            settings.integer("usage-reports-per-account", 1, 1000000), clock);
    m_legal = std::make_unique<LegalPages>(m_dataDir);
    configureHttp(settings);
}

ServerApp::~ServerApp() = default;

void ServerApp::configureHttp(const Settings &settings) {
    try {
        m_http = std::make_unique<HttpServer>(httpOptions(settings));
    } catch (const boost::system::system_error &) {
        throw std::runtime_error("cannot load the TLS certificate and key");
    }
    HttpRouter &router = m_http->router();
    router.setLogger(&logRequest);
    router.setErrorBody(&errorBody);
    m_identity->install(router);
    m_speechApi->install(router);
    m_refineApi->install(router);
    m_usageApi->install(router);
    m_legal->install(router);
}

bool ServerApp::run() {
    const int port = m_http->bind(m_listenHost, m_listenPort);
    if (port <= 0) {
        std::fprintf(stderr, "error: cannot listen on %s:%d\n", m_listenHost.c_str(), m_listenPort);
        return false;
    }
    const bool v6 = m_listenHost.find(':') != std::string::npos;
    std::fprintf(stderr, "quillora-server listening on %s://%s%s%s:%d\n", m_http->tls() ? "https" : "http",
                 v6 ? "[" : "", m_listenHost.c_str(), v6 ? "]" : "", port);
    m_purger->start();
    m_http->run();
    m_purger->stop();
    return true;
}

void ServerApp::stop() {
    m_http->stop();
}

// SPDX-License-Identifier: MIT
// Google sign-in through the browser road: xdg-open starts the test's default browser (a script that
// follows redirects like a browser), a Google stand-in authorizes and redirects to the attempt's loopback
// listener, and the real product server of the test session exchanges the code at the stand-in's token
// endpoint. The session then lands in the real keyring.
#include "HttpStandIn.h"
#include "SessionRig.h"
#include "SettledTask.h"
#include "TestEnvironment.h"
#include "TestServerAccounts.h"
#include "Wait.h"
#include "account/AuthManager.h"
#include "account/SessionService.h"
#include "platform/linux/LoopbackWebAuthentication.h"
#include "platform/linux/QProcessLauncher.h"
#include "platform/linux/SecretServiceKeychain.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QUrlQuery>
#include <QUuid>
#include <gtest/gtest.h>

namespace {

const QString googleEmail = QStringLiteral("google-user@example.com");
const QString authorizationPath = QStringLiteral("/o/oauth2/v2/auth");

// Base64url without '=' padding, the form PKCE uses for an S256 challenge; a 32-byte SHA-256
// digest comes out as 43 characters.
QByteArray base64Url(const QByteArray &bytes) {
    return bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

// Creates any missing parent folders, so the browser script and the XDG files can be written into
// fresh test directories.
void writeFile(const QString &path, const QByteArray &content, bool executable = false) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
    file.close();
    if (executable)
        file.setPermissions(file.permissions() | QFileDevice::ExeOwner);
}

// Google's two ends as far as this road uses them: the authorization page, which here consents at once and
// redirects back with a code and the request's state, and the token endpoint, which checks the PKCE verifier
// and the redirect URI against that request before it answers with an ID token for the client.
class GoogleStandIn {
public:
    explicit GoogleStandIn(QString clientID)
        : m_clientID(std::move(clientID)) {
        m_http.setResponder([this](const HttpStandIn::Request &request) { return respond(request); });
    }

    bool listen(quint16 port) { return m_http.listen(port); }
    QUrl authorizationURL() const {
        QUrl url = m_http.url();
        url.setPath(authorizationPath);
        return url;
    }

    // The authorization request's query items, fully decoded, for comparison with the address the
    // browser was given; tokenRequests and tokenFailure are read by the test afterwards.
    QList<QPair<QString, QString>> authorizationItems;
    int tokenRequests = 0;
    QString tokenFailure;

private:
    // The authorization request must come before the token request: it stores the challenge and
    // redirect URI that the token request is checked against.
    HttpStandIn::Reply respond(const HttpStandIn::Request &request) {
        const QUrl target(QString::fromUtf8(request.path));
        if (request.method == "GET" && target.path() == authorizationPath) {
            // Kept in their original order, because the test compares the whole list.
            authorizationItems = QUrlQuery(target).queryItems(QUrl::FullyDecoded);
            const QUrlQuery query(target);
            m_challenge = query.queryItemValue(QStringLiteral("code_challenge"));
            m_redirectUri = query.queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded);
            QUrl back(m_redirectUri);
            // The code is fixed, so the token request can only match it; state is echoed back
            // unchanged so the loopback listener can tie the redirect to its own attempt.
            QUrlQuery backQuery(QStringLiteral("code=%1&scope=email%20openid%20profile").arg(m_code));
            backQuery.addQueryItem(QStringLiteral("state"), query.queryItemValue(QStringLiteral("state")));
            back.setQuery(backQuery);
            return {302, {}, false, {{"Location", back.toEncoded()}}};
        }
        // Any other path or method gets a 404 below.
        if (request.method == "POST" && target.path() == u"/token") {
            ++tokenRequests;
            const QUrlQuery form(QString::fromUtf8(request.body));
            const auto value = [&form](const char *name) {
                return form.queryItemValue(QString::fromLatin1(name), QUrl::FullyDecoded);
            };
            // Hashes the submitted verifier the way S256 does, so it matches only if it is the
            // verifier whose challenge the authorization request carried.
            const QByteArray challenge = base64Url(
                QCryptographicHash::hash(value("code_verifier").toUtf8(), QCryptographicHash::Sha256));
            // The checks run in order and record only the first mismatch; tokenFailure is never
            // cleared, so after one failure every later token request is also refused.
            if (value("code") != m_code)
                tokenFailure = QStringLiteral("code");
            else if (QString::fromLatin1(challenge) != m_challenge)
                tokenFailure = QStringLiteral("verifier");
            else if (value("redirect_uri") != m_redirectUri)
                tokenFailure = QStringLiteral("redirect_uri");
            else if (value("client_id") != m_clientID || value("grant_type") != u"authorization_code")
                tokenFailure = QStringLiteral("client");
            if (!tokenFailure.isEmpty())
                return {400, R"({"error":"invalid_grant"})"};
            // The reply carries only an ID token; its audience is the configured client ID.
            return {200, QJsonDocument(QJsonObject{{QStringLiteral("id_token"), idToken()},
                                                   {QStringLiteral("token_type"), QStringLiteral("Bearer")}})
                             .toJson(QJsonDocument::Compact)};
        }
        return {404, {}};
    }

    // Expires an hour after it is made; the header and signature parts are fixed strings, and only
    // the middle part, the encoded claims, changes.
    QString idToken() const {
        const QJsonObject claims{{QStringLiteral("iss"), QStringLiteral("https://accounts.google.com")},
                                 {QStringLiteral("aud"), m_clientID},
                                 {QStringLiteral("sub"), QStringLiteral("google-subject-1")},
                                 {QStringLiteral("email"), googleEmail},
                                 {QStringLiteral("email_verified"), true},
                                 {QStringLiteral("exp"), QDateTime::currentSecsSinceEpoch() + 3600}};
        return QStringLiteral("eyJhbGciOiJSUzI1NiJ9.%1.c2lnbmF0dXJl")
            .arg(QString::fromLatin1(base64Url(QJsonDocument(claims).toJson(QJsonDocument::Compact))));
    }

    HttpStandIn m_http;
    QString m_clientID;
    const QString m_code = QStringLiteral("4/0AeanS-test-code");
    QString m_challenge;
    QString m_redirectUri;
};

// Declared before the rig, which refers to it.
struct WithSecretService {
    SecretServiceKeychain keychain;
};

// Base classes are built in declaration order, so the keychain in WithSecretService exists before
// SessionRig's constructor receives a reference to it.
class GoogleSignInTest : protected WithSecretService, public ::testing::Test, protected SessionRig {
protected:
    GoogleSignInTest()
        : SessionRig(keychain) {}

    void SetUp() override {
        // An empty server URL means no product server was started for this run.
        ASSERT_FALSE(TestServerAccounts::serverURL().isEmpty()) << "run the tests through scripts/test";
        ASSERT_TRUE(google.listen(quint16(qEnvironmentVariable("QUILLORA_TEST_GOOGLE_PORT").toUInt())));
        suite.setString(QStringLiteral("quilloraBackendBaseURL"), TestServerAccounts::serverURL().toString());
        suite.setString(QStringLiteral("googleClientID"),
                        qEnvironmentVariable("QUILLORA_TEST_GOOGLE_CLIENT_ID"));
        suite.setString(QStringLiteral("googleAuthorizationURL"), google.authorizationURL().toString());
        // Clears any session left by an earlier run, so the token read at the end can only come
        // from this sign-in.
        store.keychainDelete(KeychainStore::sessionTokenAccount);
        installBrowser();
    }
    void TearDown() override { store.keychainDelete(KeychainStore::sessionTokenAccount); }

    // The user's default browser in the test's own folders: a script that records the address it is
    // given and follows it, redirects included.
    void installBrowser() {
        const QString home = TestEnvironment::home();
        browserLog = home + QStringLiteral("/browser.log");
        const QString script = home + QStringLiteral("/bin/test-browser");
        // The script appends its first argument to the log, then lets curl follow the
        // authorization redirect to the loopback listener, at most 3 redirects, discarding the
        // bodies.
        writeFile(script,
                  "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + browserLog.toUtf8() +
                      "'\nexec curl -sS -L --max-redirs 3 -o /dev/null \"$1\"\n",
                  true);
        // Registers the script as a handler for http and https; mimeapps.list below makes it the
        // default for both.
        writeFile(qEnvironmentVariable("XDG_DATA_HOME") +
                      QStringLiteral("/applications/test-browser.desktop"),
                  "[Desktop Entry]\nType=Application\nName=Test browser\nExec=" + script.toUtf8() +
                      " %u\nMimeType=x-scheme-handler/http;x-scheme-handler/https;\n");
        writeFile(qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/mimeapps.list"),
                  "[Default Applications]\nx-scheme-handler/http=test-browser.desktop\n"
                  "x-scheme-handler/https=test-browser.desktop\n");
        // xdg-open of a desktop it does not know asks the MIME database, then $BROWSER.
        qunsetenv("XDG_CURRENT_DESKTOP");
        qputenv("BROWSER", script.toUtf8());
    }

    // One line per address the browser was given; empty if the log does not exist because the
    // browser never ran.
    QStringList browsedAddresses() const {
        QFile file(browserLog);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
    }

    // Built from the same variable as the googleClientID setting, so the token check for the
    // client passes only if the application sends the ID it was configured with.
    GoogleStandIn google{qEnvironmentVariable("QUILLORA_TEST_GOOGLE_CLIENT_ID")};
    QString browserLog;
    QNetworkAccessManager network;
};

} // namespace

TEST_F(GoogleSignInTest, BrowserRoadSignsInAndStoresTheSession) {
    QProcessLauncher launcher;
    LoopbackWebAuthentication web(launcher);
    AuthManager auth({suite, config, web, clock});
    const std::unique_ptr<SessionService> session = makeSession(network, false);
    std::shared_ptr<Settled<std::optional<QString>>> exchange;
    // What the coordinator does with a delivered code.
    auth.setOnGoogleAuthCode([&](const QString &code, const QString &verifier, const QString &redirectUri) {
        // Wrapped so the test can poll done and read value once the server exchange finishes.
        exchange = settle(session->signInWithGoogle(code, verifier, redirectUri));
    });

    auth.startGoogleSignIn();
    auth.startGoogleSignIn(); // a double click opens one tab
    // If the wait runs out, the failure prints what the browser was given, to show how far the
    // sign-in got.
    ASSERT_TRUE(waitUntil([&] { return exchange && exchange->done; }, 60))
        << "browser: " << browsedAddresses().join(u' ').toStdString();
    ASSERT_TRUE(exchange->value);
    ASSERT_TRUE(*exchange->value) << session->errorMessageText().toStdString() << " "
                                  << google.tokenFailure.toStdString();
    auth.setAccountName(**exchange->value);

    const QStringList browsed = browsedAddresses();
    // A single address shows the second start opened no second tab.
    ASSERT_EQ(browsed.size(), 1);
    const auto items = QUrlQuery(QUrl(browsed[0])).queryItems(QUrl::FullyDecoded);
    QStringList names;
    for (const auto &item : items)
        names.append(item.first);
    // The exact names and their order in the authorization address.
    EXPECT_EQ(names, (QStringList{u"client_id"_qs, u"redirect_uri"_qs, u"response_type"_qs, u"scope"_qs,
                                  u"code_challenge"_qs, u"code_challenge_method"_qs, u"state"_qs}));
    // Equal lists show the browser sent the address unchanged.
    EXPECT_EQ(google.authorizationItems, items);
    // Item 4 is code_challenge: base64url of a 32-byte digest without padding is 43 characters.
    EXPECT_EQ(items.value(4).second.size(), 43);
    // Item 1 is redirect_uri, the loopback listener.
    EXPECT_TRUE(items.value(1).second.startsWith(QStringLiteral("http://127.0.0.1:")));
    // One exchange in total, even though sign-in was started twice.
    EXPECT_EQ(google.tokenRequests, 1);

    EXPECT_FALSE(auth.inFlight());
    EXPECT_EQ(auth.errorMessage(), std::nullopt);
    EXPECT_EQ(auth.displayName(), googleEmail);
    const std::optional<QString> token = store.keychainRead(KeychainStore::sessionTokenAccount);
    ASSERT_TRUE(token);
    // Exactly one session change, to signed in.
    EXPECT_EQ(sessionChanges, QList<bool>{true});

    // Asks the real server about the stored token; getting the Google email back shows the server
    // minted that session for this user.
    QNetworkRequest probe(config.backendEndpoint(QStringLiteral("/api/session")));
    probe.setRawHeader("Authorization", "Bearer " + token->toUtf8());
    std::unique_ptr<QNetworkReply> reply(network.get(probe));
    ASSERT_TRUE(waitUntil([&] { return reply->isFinished(); }, 30));
    EXPECT_EQ(QJsonDocument::fromJson(reply->readAll()).object().value(u"email"), googleEmail);
}

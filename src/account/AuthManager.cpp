// SPDX-License-Identifier: MIT
#include "account/AuthManager.h"

#include "platform/Clock.h"
#include "platform/DefaultsStore.h"
#include "platform/SuiteKeys.h"
#include "platform/WebAuthentication.h"
#include "settings/SharedConfig.h"

#include <QCryptographicHash>
#include <QPointer>
#include <QRandomGenerator>
#include <QUrlQuery>
#include <array>

namespace {

// A browser says nothing when its tab is closed: an attempt open this long may be replaced.
constexpr double supersedeAfter = 3.0;

const QString googleAccount = QStringLiteral("Google account");

// Encodes as Base64url without "=" padding, so the text can go into a query string unescaped: 32
// bytes give 43 characters and 64 bytes give 86.
QString base64Url(const QByteArray &bytes) {
    return QString::fromLatin1(
        bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

// Base64url of `words` random 32-bit words from the system's generator.
template <std::size_t words> QString randomBase64Url() {
    std::array<quint32, words> random{};
    // The count passed is the number of 32-bit elements, not bytes, so every word of the array is
    // overwritten.
    QRandomGenerator::system()->fillRange(random.data(), random.size());
    // The byte length is the whole array, so `words` = 16 gives 64 bytes (an 86-character result)
    // and `words` = 8 gives 32 bytes (43 characters).
    return base64Url(QByteArray(reinterpret_cast<const char *>(random.data()), qsizetype(sizeof(random))));
}

} // namespace

// Restores the signed-in state from the persisted user id alone. Any stored value counts, and a
// missing account name falls back to "Signed in".
AuthManager::AuthManager(Environment environment, QObject *parent)
    : QObject(parent)
    , m_env(environment) {
    if (m_env.suite.stringValue(SuiteKeys::userID)) {
        m_isSignedIn = true;
        m_displayName = m_env.suite.stringValue(SuiteKeys::accountName).value_or(QStringLiteral("Signed in"));
    }
}

// The 64 random bytes become an 86-character verifier, and its challenge is derived with
// `challengeOf`.
AuthManager::PkcePair AuthManager::makePkcePair() {
    const QString verifier = randomBase64Url<16>();
    return {verifier, challengeOf(verifier)};
}

QString AuthManager::challengeOf(const QString &verifier) {
    // SHA-256 of the verifier's UTF-8 bytes, Base64url-encoded, gives a 43-character challenge.
    // This matches the "S256" method sent with it.
    return base64Url(QCryptographicHash::hash(verifier.toUtf8(), QCryptographicHash::Sha256));
}

void AuthManager::startGoogleSignIn() {
    // While an attempt is in flight, a second press is ignored unless a browser session has been
    // open longer than `supersedeAfter`. For example, a session opened at 10.0 and a press at 12.0
    // gives 2.0, so the press is ignored; a press at 13.5 gives 3.5, so the attempt starts over.
    // Before the browser has opened, there is no time yet and every press is ignored.
    if (m_inFlight) {
        // The user may have closed the browser tab, which nobody learns of: a press a while later starts
        // over.
        if (!m_sessionOpenedAt || m_env.clock.now() - *m_sessionOpenedAt <= supersedeAfter)
            return;
        // This gives the old attempt a stale id, so its callback is dropped in `complete` if it
        // still arrives.
        cancelGoogleSignIn();
    }
    Attempt attempt{QUuid::createUuid(), {}, {}};
    // Only the callback whose attempt carries this id is acted on; any earlier attempt becomes
    // stale.
    m_googleAttempt = attempt.id;
    setErrorMessage(std::nullopt);

    const QUrl configured(m_env.config.googleRedirectScheme() + QStringLiteral(":/oauth2redirect"),
                          QUrl::StrictMode);
    // A build without a client id (and no override) is not set up either.
    if (m_env.config.googleClientID().isEmpty() || !configured.isValid() || configured.scheme().isEmpty()) {
        // Returns before setting in-flight, so there is nothing to undo.
        setErrorMessage(QStringLiteral(
            "Sign in with Google isn't set up yet. Add a Google OAuth client id in SharedConfig."));
        return;
    }
    // Set before the listener is prepared, so every later exit goes through `fail`, which clears
    // it again.
    setInFlight(true);
    const PkcePair pkce = makePkcePair();
    attempt.verifier = pkce.verifier;

    // The browser comes back to a listener of this attempt, so its address is the redirect URI.
    const QUrl redirectURI = m_env.web.prepare();
    if (redirectURI.isEmpty()) {
        fail(QStringLiteral("Couldn't open Google sign-in. Please try again."));
        return;
    }
    // Kept in its encoded form so the code handler later receives exactly the string sent as
    // `redirect_uri`.
    attempt.redirectUri = redirectURI.toString(QUrl::FullyEncoded);

    QUrl authorizationURL = m_env.config.googleAuthorizationURL();
    QUrlQuery query;
    query.setQueryItems({{QStringLiteral("client_id"), m_env.config.googleClientID()},
                         {QStringLiteral("redirect_uri"), attempt.redirectUri},
                         {QStringLiteral("response_type"), QStringLiteral("code")},
                         {QStringLiteral("scope"), QStringLiteral("openid email profile")},
                         {QStringLiteral("code_challenge"), pkce.challenge},
                         {QStringLiteral("code_challenge_method"), QStringLiteral("S256")},
                         // The listener completes only a redirect that brings this back.
                         {QStringLiteral("state"), randomBase64Url<8>()}});
    // Replaces any query the configured URL already carried.
    authorizationURL.setQuery(query);
    if (!authorizationURL.isValid() || authorizationURL.isRelative()) {
        // The listener prepared above is released, because `start` is never reached to use it.
        m_env.web.cancel();
        fail(QStringLiteral("Couldn't start Google sign-in."));
        return;
    }

    // The callback may run after this manager is destroyed; the `QPointer` turns that case into a
    // no-op. The attempt is captured by value, so completion gets its own verifier and redirect
    // URI.
    const bool started =
        m_env.web.start(authorizationURL, [self = QPointer(this), attempt](const auto &outcome) {
            if (self)
                self->complete(attempt, outcome.callbackURL, outcome.cancelled, outcome.errorDescription);
        });
    if (!started) {
        fail(QStringLiteral("Couldn't open Google sign-in. Please try again."));
        return;
    }
    // Recorded only after a successful start. It both enables the supersede check and tells
    // `cancelGoogleSignIn` that a browser session needs cancelling.
    m_sessionOpenedAt = m_env.clock.now();
}

void AuthManager::complete(const Attempt &attempt, const std::optional<QUrl> &callbackURL, bool cancelled,
                           const QString &errorDescription) {
    // Results of cancelled or superseded attempts are ignored here.
    if (attempt.id != m_googleAttempt)
        return;
    m_sessionOpenedAt.reset();
    // A user cancellation ends the attempt quietly, without an error message.
    if (cancelled) {
        setInFlight(false);
        return;
    }
    if (!errorDescription.isEmpty()) {
        fail(QStringLiteral("Google sign-in failed: ") + errorDescription);
        return;
    }
    QString code;
    if (callbackURL) {
        // Decoded fully, so percent-escapes in the code come back as raw characters; the first
        // "code" item wins.
        const QList<QPair<QString, QString>> items = QUrlQuery(*callbackURL).queryItems(QUrl::FullyDecoded);
        for (const auto &[name, value] : items) {
            if (name == u"code") {
                code = value;
                break;
            }
        }
    }
    // A missing callback URL, or one without a code, counts as a failure.
    if (code.isEmpty()) {
        fail(QStringLiteral("Google sign-in failed. Please try again."));
        return;
    }
    // The user is marked signed in locally before the code is exchanged. The stored keys make the
    // constructor restore this state next time.
    m_env.suite.setString(SuiteKeys::userID, QStringLiteral("google"));
    m_env.suite.setString(SuiteKeys::accountName, googleAccount);
    setDisplayName(googleAccount);
    setSignedIn(true);
    // Without an installed handler, the code and verifier are simply dropped.
    if (m_onGoogleAuthCode)
        m_onGoogleAuthCode(code, attempt.verifier, attempt.redirectUri);
    setInFlight(false);
}

void AuthManager::cancelGoogleSignIn() {
    // A fresh random id makes any pending completion stale. The browser is cancelled only when a
    // session was actually opened, and the timestamp is cleared at the same time.
    m_googleAttempt = QUuid::createUuid();
    if (std::exchange(m_sessionOpenedAt, std::nullopt))
        m_env.web.cancel();
    setInFlight(false);
}

void AuthManager::setAccountName(const QString &name) {
    // Empty names are ignored, so the stored account name is never set to empty.
    if (name.isEmpty())
        return;
    m_env.suite.setString(SuiteKeys::accountName, name);
    setDisplayName(name);
}

void AuthManager::clearLocalAccount() {
    // Both keys are removed so the constructor does not restore the account; any attempt in flight
    // is left untouched.
    m_env.suite.removeObject(SuiteKeys::userID);
    m_env.suite.removeObject(SuiteKeys::accountName);
    setSignedIn(false);
    setDisplayName(QString());
}

void AuthManager::fail(const QString &message) {
    // Forgets the session time and in-flight state before showing the message.
    m_sessionOpenedAt.reset();
    setInFlight(false);
    setErrorMessage(message);
}

void AuthManager::setSignedIn(bool signedIn) {
    // `std::exchange` returns the previous value, so the signal fires only on a real change; the
    // other setters below follow the same pattern.
    if (std::exchange(m_isSignedIn, signedIn) != signedIn)
        emit isSignedInChanged();
}

void AuthManager::setDisplayName(const QString &name) {
    if (std::exchange(m_displayName, name) != name)
        emit displayNameChanged();
}

void AuthManager::setErrorMessage(const std::optional<QString> &message) {
    if (std::exchange(m_errorMessage, message) != message)
        emit errorMessageChanged();
}

void AuthManager::setInFlight(bool inFlight) {
    if (std::exchange(m_inFlight, inFlight) != inFlight)
        emit inFlightChanged();
}

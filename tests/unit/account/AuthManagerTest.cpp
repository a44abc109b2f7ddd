// SPDX-License-Identifier: MIT
#include "account/AuthManager.h"
#include "BuildConfig.h"
#include "FakeDefaultsStore.h"
#include "FakeWebAuthentication.h"
#include "VirtualClock.h"
#include "platform/SuiteKeys.h"
#include "settings/SharedConfig.h"

#include <QRegularExpression>
#include <QUrlQuery>
#include <gtest/gtest.h>

namespace {

// One call of the Google auth-code callback, appended in order by the handler that makeManager
// installs.
struct Delivered {
    QString code;
    QString verifier;
    QString redirectUri;
};

const QString retryMessage = QStringLiteral("Google sign-in failed. Please try again.");
const QString openFailedMessage = QStringLiteral("Couldn't open Google sign-in. Please try again.");

class AuthManagerTest : public ::testing::Test {
protected:
    // Every test starts with a client id the manager accepts; SessionThatCannotStartSaysWhy
    // changes or removes it.
    AuthManagerTest() {
        suite.setString(QStringLiteral("googleClientID"),
                        QStringLiteral("123-test.apps.googleusercontent.com"));
    }

    std::unique_ptr<AuthManager> makeManager() {
        // Each manager shares the fixture's store, config, fake browser and virtual clock. Several
        // managers made in one test therefore see the same stored account.
        auto made = std::make_unique<AuthManager>(AuthManager::Environment{suite, config, web, clock});
        made->setOnGoogleAuthCode(
            [this](const QString &code, const QString &verifier, const QString &redirect) {
                delivered.append({code, verifier, redirect});
            });
        return made;
    }

    // Brings the browser back to the redirect address with `query`.
    bool redirect(const QString &query) {
        // Reuses the redirect address that the fake browser received for the current session, and
        // replaces its whole query with `query`.
        QUrl callback = web.redirectURI;
        callback.setQuery(query);
        return web.complete({callback, false, {}});
    }

    VirtualClock clock;
    FakeDefaultsStore suite;
    SharedConfig config{suite, clock};
    FakeWebAuthentication web;
    QList<Delivered> delivered;
};

} // namespace

TEST_F(AuthManagerTest, AuthorizationRequestCarriesPkceAndTheCodeComesBack) {
    const auto manager = makeManager();
    manager->startGoogleSignIn();
    EXPECT_TRUE(manager->inFlight());
    ASSERT_EQ(web.opened.size(), 1);
    const QUrl opened = web.opened[0];
    EXPECT_EQ(opened.toString(QUrl::RemoveQuery), u"https://accounts.google.com/o/oauth2/v2/auth");
    const auto items = QUrlQuery(opened).queryItems(QUrl::FullyDecoded);
    QStringList names;
    for (const auto &item : items)
        names.append(item.first);
    // The order of the items is part of the check. The indexes used below rely on it: 4 is the
    // challenge and 6 is the state.
    EXPECT_EQ(names, (QStringList{u"client_id"_qs, u"redirect_uri"_qs, u"response_type"_qs, u"scope"_qs,
                                  u"code_challenge"_qs, u"code_challenge_method"_qs, u"state"_qs}));
    EXPECT_EQ(items[0].second, u"123-test.apps.googleusercontent.com");
    EXPECT_EQ(items[1].second, u"http://127.0.0.1:5555/oauth2redirect");
    EXPECT_EQ(items[2].second, u"code");
    EXPECT_EQ(items[3].second, u"openid email profile");
    EXPECT_EQ(items[5].second, u"S256");
    // In the encoded URL the spaces of scope must appear as %20, not as '+'.
    EXPECT_TRUE(
        opened.toString(QUrl::FullyEncoded).contains(QStringLiteral("scope=openid%20email%20profile")));

    // The first "code" item counts; the browser's other items are ignored.
    ASSERT_TRUE(redirect(QStringLiteral("scope=email&code=4%2F0Abc&code=second")));
    ASSERT_EQ(delivered.size(), 1);
    EXPECT_EQ(delivered[0].code, u"4/0Abc");
    EXPECT_EQ(delivered[0].redirectUri, u"http://127.0.0.1:5555/oauth2redirect");
    static const QRegularExpression base64Url(QStringLiteral("^[A-Za-z0-9_-]+$"));
    // The verifier is 86 characters, all from the base64url alphabet with no padding.
    EXPECT_EQ(delivered[0].verifier.size(), 86);
    EXPECT_TRUE(base64Url.match(delivered[0].verifier).hasMatch());
    // The challenge is 43 characters because a SHA-256 digest is 32 bytes: 32 × 8 / 6 = 42.7,
    // rounded up with no padding.
    EXPECT_EQ(items[4].second.size(), 43);
    EXPECT_TRUE(base64Url.match(items[4].second).hasMatch());
    // Ties the request to the delivery: the challenge sent to the browser must be recomputable
    // from the verifier that is handed back.
    EXPECT_EQ(items[4].second, AuthManager::challengeOf(delivered[0].verifier));
    // 32 random bytes that the browser must bring back.
    EXPECT_EQ(items[6].second.size(), 43);
    EXPECT_TRUE(base64Url.match(items[6].second).hasMatch());

    // A redirect carrying a code ends the attempt. It also records the account locally as "google"
    // under a placeholder name, with no server exchange in this test.
    EXPECT_FALSE(manager->inFlight());
    EXPECT_TRUE(manager->isSignedIn());
    EXPECT_EQ(manager->displayName(), u"Google account");
    EXPECT_EQ(suite.stringValue(SuiteKeys::userID), u"google"_qs);
    EXPECT_EQ(suite.stringValue(SuiteKeys::accountName), u"Google account"_qs);
    EXPECT_EQ(manager->errorMessage(), std::nullopt);
}

TEST_F(AuthManagerTest, ChallengeIsTheBase64UrlSha256OfTheVerifier) {
    // The example pair of RFC 7636, appendix B.
    EXPECT_EQ(AuthManager::challengeOf(u"dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"_qs),
              u"E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
    // Two fresh pairs must differ, which rules out a fixed verifier.
    EXPECT_NE(AuthManager::makePkcePair().verifier, AuthManager::makePkcePair().verifier);
}

TEST_F(AuthManagerTest, EndingsWithoutACode) {
    // Each case is one way a browser session can end without a usable code: an error item, no
    // query, an empty code, a near-miss item name, no callback, a user cancel, or a system error
    // text. Only the user cancel (second field true) leaves no message. A system error text is
    // appended to the failure sentence, and every other case gets the retry sentence.
    const struct {
        WebAuthentication::Outcome outcome;
        std::optional<QString> message;
    } cases[] = {
        {{QUrl(u"http://127.0.0.1:5555/oauth2redirect?error=access_denied"_qs), false, {}}, retryMessage},
        {{QUrl(u"http://127.0.0.1:5555/oauth2redirect"_qs), false, {}}, retryMessage},
        {{QUrl(u"http://127.0.0.1:5555/oauth2redirect?code="_qs), false, {}}, retryMessage},
        {{QUrl(u"http://127.0.0.1:5555/oauth2redirect?codes=x"_qs), false, {}}, retryMessage},
        {{std::nullopt, false, {}}, retryMessage},
        {{std::nullopt, true, {}}, std::nullopt},
        {{std::nullopt, false, u"The browser closed."_qs}, u"Google sign-in failed: The browser closed."_qs},
    };
    // One manager runs every case in turn, which also checks that each ending leaves the manager
    // ready to start again.
    const auto manager = makeManager();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.outcome.callbackURL.value_or(QUrl()).toString().toStdString());
        manager->startGoogleSignIn();
        ASSERT_TRUE(web.complete(c.outcome));
        EXPECT_EQ(manager->errorMessage(), c.message);
        EXPECT_FALSE(manager->inFlight());
    }
    EXPECT_TRUE(delivered.isEmpty());
    EXPECT_FALSE(manager->isSignedIn());
}

TEST_F(AuthManagerTest, SecondPressOpensNothingUntilTheSessionHasBeenOpenThreeSeconds) {
    const auto manager = makeManager();
    manager->startGoogleSignIn();
    // takeCompletion keeps the first session's callback so the test can fire it after that session
    // has been replaced.
    const WebAuthentication::Completion first = web.takeCompletion();
    clock.advance(3);
    // Three seconds after opening, a press still opens nothing. By 3.5 seconds a press cancels the
    // open session and starts a new one.
    manager->startGoogleSignIn();
    EXPECT_EQ(web.opened.size(), 1);

    // The user closed the tab: a later press gives that attempt up and starts over.
    clock.advance(0.5);
    manager->startGoogleSignIn();
    EXPECT_EQ(web.cancelled, 1);
    ASSERT_EQ(web.opened.size(), 2);
    // The new attempt carries a fresh state, so an answer meant for the old attempt cannot match
    // it.
    EXPECT_NE(QUrlQuery(web.opened[0]).queryItemValue(u"state"_qs),
              QUrlQuery(web.opened[1]).queryItemValue(u"state"_qs));
    EXPECT_TRUE(manager->inFlight());
    // The abandoned session's completion is ignored: it delivers nothing and does not end the new
    // attempt.
    first({QUrl(u"http://127.0.0.1:5555/oauth2redirect?code=stale"_qs), false, {}});
    EXPECT_TRUE(delivered.isEmpty());
    EXPECT_TRUE(manager->inFlight());

    ASSERT_TRUE(redirect(QStringLiteral("code=fresh")));
    ASSERT_EQ(delivered.size(), 1);
    EXPECT_EQ(delivered[0].code, u"fresh");
}

TEST_F(AuthManagerTest, CancelEndsTheAttemptAtOnceAndItsResultIsDropped) {
    const auto manager = makeManager();
    manager->startGoogleSignIn();
    const WebAuthentication::Completion late = web.takeCompletion();
    // Cancelling takes effect at once and tells the browser to cancel as well (web.cancelled
    // becomes 1).
    manager->cancelGoogleSignIn();
    EXPECT_FALSE(manager->inFlight());
    EXPECT_EQ(web.cancelled, 1);
    // Neither a late code nor a late cancel report from the cancelled session signs in or sets a
    // message.
    late({QUrl(u"http://127.0.0.1:5555/oauth2redirect?code=late"_qs), false, {}});
    late({std::nullopt, true, {}});
    EXPECT_TRUE(delivered.isEmpty());
    EXPECT_EQ(manager->errorMessage(), std::nullopt);
    EXPECT_FALSE(manager->isSignedIn());
}

TEST_F(AuthManagerTest, SessionThatCannotStartSaysWhy) {
    const auto manager = makeManager();
    // A client id that makes no redirect scheme, and none at all: the default build has none built in.
    ASSERT_STREQ(BuildConfig::googleClientID, "");
    for (const std::optional<QString> &clientID :
         {std::optional(u"not set up.apps.googleusercontent.com"_qs), std::optional<QString>()}) {
        SCOPED_TRACE(clientID.value_or(u"none"_qs).toStdString());
        if (clientID)
            suite.setString(QStringLiteral("googleClientID"), *clientID);
        else
            suite.removeObject(QStringLiteral("googleClientID"));
        manager->startGoogleSignIn();
        EXPECT_EQ(manager->errorMessage(),
                  u"Sign in with Google isn't set up yet. Add a Google OAuth client id in SharedConfig."_qs);
        EXPECT_FALSE(manager->inFlight());
        // prepared stays 0: a missing or unusable client id is caught before the browser is even
        // prepared.
        EXPECT_EQ(web.prepared, 0);
    }

    suite.setString(QStringLiteral("googleClientID"), QStringLiteral("123-test.apps.googleusercontent.com"));
    // Failing to prepare the browser and failing to open it are separate failures, and both give
    // the open-failed sentence.
    web.preparable = false;
    manager->startGoogleSignIn();
    EXPECT_EQ(manager->errorMessage(), openFailedMessage);
    EXPECT_FALSE(manager->inFlight());

    web.preparable = true;
    web.opens = false;
    manager->startGoogleSignIn();
    EXPECT_EQ(manager->errorMessage(), openFailedMessage);
    EXPECT_FALSE(manager->inFlight());
    // Not open, so nothing blocks the next press.
    web.opens = true;
    manager->startGoogleSignIn();
    EXPECT_TRUE(manager->inFlight());
    EXPECT_EQ(manager->errorMessage(), std::nullopt);
}

TEST_F(AuthManagerTest, AccountNameFollowsTheSuite) {
    EXPECT_FALSE(makeManager()->isSignedIn());
    EXPECT_EQ(makeManager()->displayName(), QString());

    suite.setString(SuiteKeys::userID, QStringLiteral("google"));
    auto manager = makeManager();
    EXPECT_TRUE(manager->isSignedIn());
    // With a user id but no stored account name, displayName falls back to "Signed in".
    EXPECT_EQ(manager->displayName(), u"Signed in");

    manager->setAccountName(QStringLiteral("user@example.com"));
    // An empty name does not overwrite the stored one.
    manager->setAccountName(QString());
    EXPECT_EQ(manager->displayName(), u"user@example.com");
    // A newly made manager reads the name from the suite, so it outlives the manager that set it.
    EXPECT_EQ(makeManager()->displayName(), u"user@example.com");

    // Clearing removes both the user id and the account name from the suite.
    manager->clearLocalAccount();
    EXPECT_FALSE(manager->isSignedIn());
    EXPECT_EQ(manager->displayName(), QString());
    EXPECT_EQ(suite.stringValue(SuiteKeys::userID), std::nullopt);
    EXPECT_EQ(suite.stringValue(SuiteKeys::accountName), std::nullopt);
}

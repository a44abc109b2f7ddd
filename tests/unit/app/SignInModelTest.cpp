// SPDX-License-Identifier: MIT
// The sign-in page's state over the real session client and sign-in front end, a scripted server on
// loopback, an in-memory keychain and a browser under the test's control.
#include "app/SignInModel.h"
#include "SignInRig.h"
#include "Wait.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

namespace {

const QString address = QStringLiteral("user@example.com");
// An error reply whose message the page shows word for word.
const QByteArray wrongCode =
    QByteArrayLiteral(R"({"error":"invalid_code","message":"That code is not right."})");
// A successful verify reply; its token is what the in-memory keychain should hold afterwards.
const QByteArray signedIn = QByteArrayLiteral(R"({"token":"tok-1","email":"user@example.com"})");

// SignInRig supplies the auth front end, the session, the scripted server, the browser, the
// keychain and the recorded consent writes and session changes used below.
class SignInModelTest : public ::testing::Test, protected SignInRig {
protected:
    void SetUp() override {
        model = std::make_unique<SignInModel>(SignInModel::Environment{
            auth, *session, consentWriter(), workspace, QUrl(u"https://example.com/terms"_qs),
            QUrl(u"https://example.com/privacy"_qs)});
        // Tests start on a page already shown, so disappear in a later test has something to
        // withdraw.
        model->appear();
    }

    // Ticks the terms and sends a code to `typed`; true once the code form is shown.
    bool reachCodeForm(const QString &typed = address) {
        model->setAgreedToTerms(true);
        model->setEmail(typed);
        // The empty success reply answers the send-code request, which is the first request the
        // server sees.
        server.enqueue({200, QByteArrayLiteral("{}")});
        model->sendCode();
        return waitUntil([&] { return model->codeSent(); });
    }

    bool settled() { return sessionSettled(); }

    std::unique_ptr<SignInModel> model;
};

} // namespace

TEST(SignInRulesTest, PlausibleAddresses) {
    // Surrounding spaces and tabs are trimmed but a trailing line break is not, and five
    // characters is the shortest accepted length.
    const QList<std::pair<QString, bool>> cases{
        {u"a@b.c"_qs, true}, // exactly five characters
        {u"@b.c"_qs, false}, // four
        {u" \tuser@example.com  "_qs, true},
        {u"user @example.com"_qs, false},
        {u"user@example.com\n"_qs, false}, // a line break is not trimmed
        {u"user.example.com"_qs, false},
        {u"user@example"_qs, false},
        {QString(), false},
    };
    for (const auto &[email, plausible] : cases)
        EXPECT_EQ(SignInModel::isPlausibleEmail(email), plausible) << email.toStdString();
}

TEST(SignInRulesTest, CodesKeepDecimalDigitsOfAnyScriptAsAscii) {
    // Decimal digits of any script, including surrogate-pair ones, are kept as ASCII and
    // everything else is dropped; at most six digits survive, so "1234567" becomes "123456", and
    // numeric signs that are not decimal digits, such as fractions or circled numbers, vanish.
    const QList<std::pair<QString, QString>> cases{
        {u"12ab34"_qs, u"1234"_qs},     {u"1234567"_qs, u"123456"_qs},
        {u"12-34 56"_qs, u"123456"_qs}, {u"١٢٣٤٥٦"_qs, u"123456"_qs}, // Eastern Arabic
        {u"۷۸۹"_qs, u"789"_qs},                                       // Persian
        {u"𝟏𝟐3"_qs, u"123"_qs},                                       // outside the basic plane
        {u"½①²3"_qs, u"3"_qs},                                        // numeric, but no decimal digits
        {QString(), QString()},
    };
    for (const auto &[typed, kept] : cases)
        EXPECT_EQ(SignInModel::sanitizeVerificationCode(typed), kept) << typed.toStdString();
}

TEST_F(SignInModelTest, ConsentGatesEverySignInButton) {
    model->setEmail(address);
    model->setCode(u"123456"_qs);
    // Before agreeing, every button is off even with a valid address and code.
    EXPECT_FALSE(model->googleEnabled());
    EXPECT_FALSE(model->sendEnabled());
    EXPECT_FALSE(model->verifyEnabled());

    // After agreeing Google needs nothing more, sending needs a plausible address, and verifying
    // needs six digits, so "12345" turns it off again; agreeing writes consent once.
    model->setEmail(u"user@"_qs);
    model->setAgreedToTerms(true);
    EXPECT_EQ(consentWrites, QList<bool>{true});
    EXPECT_TRUE(model->googleEnabled());
    EXPECT_FALSE(model->sendEnabled());
    model->setEmail(address);
    EXPECT_TRUE(model->sendEnabled());
    EXPECT_TRUE(model->verifyEnabled());
    model->setCode(u"12345"_qs);
    EXPECT_FALSE(model->verifyEnabled());

    model->sendCode();
    // Agreeing again when already agreed writes nothing.
    model->setAgreedToTerms(true);
    EXPECT_EQ(consentWrites, QList<bool>{true}) << "only a change is written";
}

TEST_F(SignInModelTest, SendingShowsTheWaitingRowAndThenTheCodeForm) {
    model->setAgreedToTerms(true);
    model->setEmail(u"  user@example.com\t"_qs);
    // The third field holds the reply, so the waiting state can be seen before it arrives; the
    // request carries the trimmed address.
    server.enqueue({200, QByteArrayLiteral("{}"), true});
    model->sendCode();
    ASSERT_TRUE(waitUntil([&] { return server.requests().size() == 1; }));
    EXPECT_EQ(QJsonDocument::fromJson(server.requests()[0].body).object().value(u"email"), address);
    EXPECT_TRUE(model->waiting());
    EXPECT_EQ(model->waitingText(), u"Finishing sign in…"_qs);
    EXPECT_EQ(model->sendTitle(), u"Sending..."_qs);
    EXPECT_FALSE(model->sendEnabled());
    EXPECT_FALSE(model->googleEnabled());

    // Releasing the held reply ends the wait and shows the code form, whose prompt names the
    // address.
    server.releaseHeld();
    ASSERT_TRUE(waitUntil([&] { return model->codeSent(); }));
    EXPECT_FALSE(model->waiting());
    EXPECT_EQ(model->codePrompt(), u"Enter the 6-digit code sent to user@example.com."_qs);
    EXPECT_EQ(model->verifyTitle(), u"Verify and sign in"_qs);
}

TEST_F(SignInModelTest, RefusedRequestKeepsTheAddressForm) {
    model->setAgreedToTerms(true);
    model->setEmail(address);
    server.enqueue(
        {429, QByteArrayLiteral(R"({"error":"rate_limited","message":"Too many codes. Wait a minute."})")});
    model->sendCode();
    ASSERT_TRUE(settled());
    EXPECT_FALSE(model->codeSent());
    EXPECT_EQ(model->errorMessage(), u"Too many codes. Wait a minute."_qs);
}

TEST_F(SignInModelTest, WrongCodeShowsTheServersSentenceAndADifferentAddressClearsIt) {
    ASSERT_TRUE(reachCodeForm());
    // The code is sanitized as it is set, so the dashes go.
    model->setCode(u"65-43-21"_qs);
    EXPECT_EQ(model->code(), u"654321"_qs);
    server.enqueue({401, wrongCode});
    model->verifyCode();
    EXPECT_EQ(model->verifyTitle(), u"Verifying..."_qs);
    ASSERT_TRUE(settled());
    // A wrong code keeps the code form and the typed code, shows the server's sentence and stores
    // no token.
    EXPECT_EQ(model->errorMessage(), u"That code is not right."_qs);
    EXPECT_TRUE(model->codeSent());
    EXPECT_EQ(model->code(), u"654321"_qs);
    EXPECT_FALSE(storedToken());

    // Going back to the address form clears the code and the error but keeps the address.
    model->useDifferentEmail();
    EXPECT_FALSE(model->codeSent());
    EXPECT_EQ(model->code(), QString());
    EXPECT_EQ(model->errorMessage(), QString());
    EXPECT_EQ(model->email(), address);
}

TEST_F(SignInModelTest, VerifiedCodeStoresTheSession) {
    ASSERT_TRUE(reachCodeForm());
    // Eastern Arabic digits are sent as ASCII "123456" with the address; the token is stored and
    // one session change announced.
    model->setCode(u"١٢٣٤٥٦"_qs);
    server.enqueue({200, signedIn});
    model->verifyCode();
    ASSERT_TRUE(settled());
    const QJsonObject body = QJsonDocument::fromJson(server.requests().last().body).object();
    EXPECT_EQ(body.value(u"code"), u"123456"_qs);
    EXPECT_EQ(body.value(u"email"), address);
    EXPECT_EQ(storedToken(), u"tok-1"_qs);
    EXPECT_EQ(sessionChanges, QList<bool>{true});
}

TEST_F(SignInModelTest, WithdrawingConsentMidExchangeDropsItsResult) {
    ASSERT_TRUE(reachCodeForm());
    model->setCode(u"123456"_qs);
    server.enqueue({200, signedIn, true});
    model->verifyCode();
    // Two requests: the send-code one from reachCodeForm and the held verify.
    ASSERT_TRUE(waitUntil([&] { return server.requests().size() == 2; }));
    ASSERT_TRUE(model->waiting());

    // Withdrawing consent mid-verify records false, cancels the session request and the wait, and
    // disables verify; the reply released later stores nothing and announces no session change.
    model->setAgreedToTerms(false);
    EXPECT_EQ(consentWrites, (QList<bool>{true, false}));
    EXPECT_FALSE(session->inFlight());
    EXPECT_FALSE(model->waiting());
    EXPECT_FALSE(model->verifyEnabled());

    server.releaseHeld();
    ASSERT_TRUE(networkIdle(network));
    EXPECT_FALSE(storedToken());
    EXPECT_TRUE(sessionChanges.isEmpty());
}

TEST_F(SignInModelTest, WithdrawingConsentCancelsGoogleAndIgnoresTheLateBrowser) {
    model->setAgreedToTerms(true);
    model->startGoogleSignIn();
    EXPECT_TRUE(model->waiting());
    EXPECT_EQ(model->waitingText(), u"Waiting for Google…"_qs);
    EXPECT_FALSE(model->googleEnabled());
    // Takes the browser's completion so it can be fired after the flow is cancelled.
    const WebAuthentication::Completion late = web.takeCompletion();

    model->setAgreedToTerms(false);
    EXPECT_FALSE(model->waiting());
    EXPECT_EQ(web.cancelled, 1);
    QUrl callback = web.redirectURI;
    callback.setQuery(u"code=late"_qs);
    // A late browser callback carrying a code starts no exchange, signs nobody in and shows no
    // error.
    late({callback, false, {}});
    EXPECT_FALSE(auth.inFlight());
    EXPECT_FALSE(auth.isSignedIn());
    EXPECT_EQ(model->errorMessage(), QString());
}

TEST_F(SignInModelTest, AnEmailActionClearsAnEarlierGoogleFailure) {
    model->setAgreedToTerms(true);
    model->startGoogleSignIn();
    ASSERT_TRUE(web.complete({std::nullopt, false, u"The browser went away"_qs}));
    // A Google failure is shown with its reason; reaching the code form clears it, and a later
    // wrong code shows the server's sentence instead.
    EXPECT_EQ(model->errorMessage(), u"Google sign-in failed: The browser went away"_qs);

    ASSERT_TRUE(reachCodeForm());
    EXPECT_EQ(model->errorMessage(), QString());
    model->setCode(u"000000"_qs);
    server.enqueue({401, wrongCode});
    model->verifyCode();
    ASSERT_TRUE(settled());
    EXPECT_EQ(model->errorMessage(), u"That code is not right."_qs);
}

TEST_F(SignInModelTest, LeavingThePageWithdrawsConsentAndStartsAfresh) {
    ASSERT_TRUE(reachCodeForm());
    model->setCode(u"123456"_qs);
    server.enqueue({200, signedIn, true});
    model->verifyCode();
    ASSERT_TRUE(waitUntil([&] { return server.requests().size() == 2; }));
    const qint64 generation = session->sessionGeneration();

    // Leaving the page writes consent false, bumps the session generation, cancels the request and
    // resets every field; the held reply released afterwards stores no token.
    model->disappear();
    EXPECT_EQ(consentWrites.last(), false);
    EXPECT_GT(session->sessionGeneration(), generation);
    EXPECT_FALSE(session->inFlight());
    EXPECT_FALSE(model->agreedToTerms());
    EXPECT_FALSE(model->codeSent());
    EXPECT_EQ(model->email(), QString());
    EXPECT_EQ(model->code(), QString());
    server.releaseHeld();
    ASSERT_TRUE(networkIdle(network));
    EXPECT_FALSE(storedToken());

    // A page never shown again withdraws nothing more when it goes.
    const qsizetype writes = consentWrites.size();
    // After disappear, destroying the model records no further consent write.
    model.reset();
    EXPECT_EQ(consentWrites.size(), writes);
}

TEST_F(SignInModelTest, LinksOpenThroughTheWorkspace) {
    model->openTerms();
    model->openPrivacy();
    EXPECT_EQ(workspace.openedURLs,
              (QList<QUrl>{QUrl(u"https://example.com/terms"_qs), QUrl(u"https://example.com/privacy"_qs)}));
}

// SPDX-License-Identifier: MIT
// Speech credentials from the real product server (started by scripts/services/30-quillora-server.sh),
// which mints them at a vendor stand-in that this test runs on the port the script reserved.
#include "CredentialRig.h"
#include "HttpStandIn.h"
#include "SettledTask.h"
#include "TestServerAccounts.h"
#include "Wait.h"
#include "speech/ProviderError.h"
#include "speech/SpeechCredentialProvider.h"

#include <QNetworkAccessManager>
#include <QSignalSpy>
#include <gtest/gtest.h>

using Provider = SharedConfig::TranscriptionProvider;

namespace {

// Fixture that also inherits CredentialRig, whose members (suite, store, clock, invalidator,
// settle) the tests use directly. After SetUp, each test is signed in to the test server with a
// token held in the keychain.
class SpeechCredentialServerTest : public ::testing::Test, protected CredentialRig {
protected:
    // The order matters: the backend URL must be in the suite before providers are made, and the
    // token must be saved before any credential request. An unset or non-numeric port variable
    // gives toUInt() 0.
    void SetUp() override {
        serverURL = TestServerAccounts::serverURL();
        ASSERT_TRUE(serverURL.isValid() && !serverURL.isEmpty())
            << "QUILLORA_TEST_SERVER_URL is not set: run the tests through scripts/test";
        ASSERT_TRUE(
            vendor.listen(quint16(qEnvironmentVariable("QUILLORA_TEST_SPEECH_VENDOR_PORT").toUInt())));
        suite.setString(QStringLiteral("quilloraBackendBaseURL"), serverURL.toString());
        const QString token = TestServerAccounts::signIn(network, QStringLiteral("speech"));
        ASSERT_FALSE(token.isEmpty());
        store.keychainSave(KeychainStore::sessionTokenAccount, token);
    }

    // Passes the fixture's own network manager to the rig's factory, so providers use the same
    // manager that signed in.
    std::unique_ptr<SpeechCredentialProvider> makeProvider() { return CredentialRig::makeProvider(network); }

    QUrl serverURL;
    HttpStandIn vendor;
    QNetworkAccessManager network;
};

} // namespace

TEST_F(SpeechCredentialServerTest, IssuesTheChosenVendorsKey) {
    const struct {
        const char *provider;
        QByteArray vendorReply;
        const char *vendorPath;
        const char *vendorAuthorization;
        SpeechCredential expected;
    } cases[] = {
        {"soniox",
         sonioxTemporaryKeyReply("soniox-temporary"),
         "/v1/auth/temporary-api-key",
         "Bearer test-soniox-master-key",
         {Provider::soniox, QStringLiteral("soniox-temporary"), true}},
        {"deepgram",
         deepgramGrantReply("deepgram-temporary"),
         "/v1/auth/grant",
         "Token test-deepgram-master-key",
         {Provider::deepgram, QStringLiteral("deepgram-temporary"), true}},
    };
    // The transcriptionProvider setting is written before makeProvider, so the new provider uses
    // this case's vendor. Exactly one 200 reply is queued per case.
    for (const auto &c : cases) {
        suite.setString(QStringLiteral("transcriptionProvider"), QString::fromUtf8(c.provider));
        vendor.enqueue({200, c.vendorReply});
        const auto provider = makeProvider();

        const auto settled = settle(provider->credential());
        // The bound passed to waitUntil is 30. The provider name is streamed so a failure names
        // its case.
        ASSERT_TRUE(waitUntil([&] { return settled->done; }, 30)) << c.provider;
        ASSERT_FALSE(settled->error) << c.provider;
        EXPECT_EQ(settled->value, c.expected);
        // The test never sets the path or the Authorization scheme ("Bearer" or "Token"). The
        // server chooses both from the configured provider, and reading the last request ties them
        // to this case.
        EXPECT_EQ(vendor.requests().last().path, c.vendorPath);
        EXPECT_EQ(vendor.requests().last().header("Authorization"), c.vendorAuthorization);

        // Fresh for the next session: handed out at once, no further request.
        clock.advance(200);
        // After the virtual clock moves on 200, the cached credential must still equal the issued
        // one. The request count checked after the loop shows that this lookup made no request.
        EXPECT_EQ(provider->cachedCredential(), c.expected);
        // Runs whatever the advance made due before the next case changes the provider setting.
        clock.runPending();
    }
    EXPECT_EQ(vendor.requests().size(), 2);
}

// prewarm and credential are both started before runPending lets anything proceed. The session's
// credential call must join the prewarm's request, so only one vendor request is made and the
// session gets the prewarmed key.
TEST_F(SpeechCredentialServerTest, PrewarmAndSessionStartShareOneRequest) {
    suite.setString(QStringLiteral("transcriptionProvider"), QStringLiteral("soniox"));
    vendor.enqueue({200, sonioxTemporaryKeyReply("shared-key")});
    const auto provider = makeProvider();

    provider->prewarm();
    const auto session = settle(provider->credential());
    clock.runPending();
    ASSERT_TRUE(waitUntil([&] { return session->done; }, 30));
    ASSERT_TRUE(session->value);
    EXPECT_EQ(session->value->token, u"shared-key");
    // The cache holds the very value the session received.
    EXPECT_EQ(provider->cachedCredential(), session->value);
    EXPECT_EQ(vendor.requests().size(), 1);
}

TEST_F(SpeechCredentialServerTest, RejectedSessionSignsOut) {
    const QString token = store.keychainRead(KeychainStore::sessionTokenAccount).value();
    // Appending one character to the stored token makes the server refuse the session.
    store.keychainSave(KeychainStore::sessionTokenAccount, token + QStringLiteral("x"));
    // The spy is attached before the provider exists, so any invalidation the credential request
    // causes is counted.
    QSignalSpy invalidated(&invalidator, &DeviceSessionInvalidator::deviceSessionInvalidated);
    const auto provider = makeProvider();

    const auto settled = settle(provider->credential());
    ASSERT_TRUE(waitUntil([&] { return settled->done; }, 30));
    ASSERT_TRUE(settled->errorAs<ProviderError>());
    // A refused session settles as the signedOut case, emits one invalidation and removes the
    // keychain token. The vendor is never reached.
    EXPECT_EQ(settled->errorAs<ProviderError>()->errorCase(), ProviderError::Case::signedOut);
    EXPECT_EQ(invalidated.size(), 1);
    EXPECT_FALSE(store.keychainRead(KeychainStore::sessionTokenAccount));
    EXPECT_TRUE(vendor.requests().isEmpty());
}

// SPDX-License-Identifier: MIT
// Rewriting by the real product server (started by scripts/services/30-quillora-server.sh), whose
// language model is a stand-in that this test runs on the port the script reserved for it.
#include "CredentialRig.h"
#include "HttpStandIn.h"
#include "ServerProcess.h"
#include "SettledTask.h"
#include "TestServerAccounts.h"
#include "Wait.h"
#include "rewriting/RefinementError.h"
#include "rewriting/RefinementService.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QRegularExpression>
#include <QSignalSpy>
#include <gtest/gtest.h>

using Mode = SharedConfig::DictationMode;

namespace {

// Builds a compact chat-completion body,
// {"choices":[{"index":0,"message":{"role":"assistant","content":content}}]}, whose content the
// first test expects back, trimmed, as the rewritten text.
QByteArray modelReply(const QString &content) {
    const QJsonObject message{{QStringLiteral("role"), QStringLiteral("assistant")},
                              {QStringLiteral("content"), content}};
    const QJsonObject choice{{QStringLiteral("index"), 0}, {QStringLiteral("message"), message}};
    return QJsonDocument(QJsonObject{{QStringLiteral("choices"), QJsonArray{choice}}})
        .toJson(QJsonDocument::Compact);
}

// The text that the server put between its delimiters of `kind` ("screen" or "dictation").
QString delimited(const QString &text, const QString &kind) {
    // The back-reference \1 requires the closing tag to carry the same hex suffix as the opening
    // one; [\s\S]* crosses newlines. For example "<screen-a1>\nInbox\n</screen-a1>" gives "Inbox".
    const QRegularExpression form(QStringLiteral("<%1-([0-9a-f]+)>\\n([\\s\\S]*)\\n</%1-\\1>").arg(kind));
    const QRegularExpressionMatch match = form.match(text);
    // "<missing>" cannot equal any expected text, so an absent block shows up plainly in the
    // failure message.
    return match.hasMatch() ? match.captured(2) : QStringLiteral("<missing>");
}

// CredentialRig is a base, so its clock, store, invalidator and config exist before the members
// below are initialised.
class RefinementServerTest : public ::testing::Test, protected CredentialRig {
protected:
    // Order matters: the server URL, then the listener on the reserved port, then the suite
    // pointed at the server, then a real sign-in whose token is stored for the service to send.
    void SetUp() override {
        serverURL = TestServerAccounts::serverURL();
        ASSERT_FALSE(serverURL.isEmpty())
            << "QUILLORA_TEST_SERVER_URL is not set: run the tests through scripts/test";
        // The server is configured to call this port, so it has to be the one named in
        // QUILLORA_TEST_MODEL_PORT.
        ASSERT_TRUE(model.listen(quint16(qEnvironmentVariableIntValue("QUILLORA_TEST_MODEL_PORT"))));
        suite.setString(QStringLiteral("quilloraBackendBaseURL"), serverURL.toString());
        const QString token = TestServerAccounts::signIn(network, QStringLiteral("refine"));
        ASSERT_FALSE(token.isEmpty());
        store.keychainSave(KeychainStore::sessionTokenAccount, token);
    }

    // Allows 60 seconds, since each request passes through the real server and on to the model. A
    // timeout only records a failure; the unsettled result is still returned so the caller's
    // assertions explain it.
    std::shared_ptr<Settled<QString>> refine(const QString &prompt, const QString &screen) {
        auto settled = settle(service.refine(prompt, screen, Mode::composer));
        EXPECT_TRUE(waitUntil([&] { return settled->done; }, 60));
        return settled;
    }

    QUrl serverURL;
    HttpStandIn model;
    QNetworkAccessManager network;
    // Declared after network, so network already exists when the service is built over it.
    RefinementService service{{clock, store, invalidator, config, network}};
};

// The server drops the blank lines around the screen text before delimiting it, and the reply
// comes back without its leading newlines or trailing newline.
TEST_F(RefinementServerTest, TheModelGetsTheDictationAndTheTrimmedScreenText) {
    model.enqueue({200, modelReply(QStringLiteral("\n\nDear Sam,\n\nsee you **Monday**.\n"))});
    const auto settled = refine(QStringLiteral("dear sam see you monday"),
                                QStringLiteral("\n \nApplication: Mail\nInbox\n\n"));
    // Prints the RefinementError text on failure, or nothing when the error is of another type.
    ASSERT_TRUE(settled->value) << (settled->errorAs<RefinementError>()
                                        ? settled->errorAs<RefinementError>()->what()
                                        : "");
    EXPECT_EQ(*settled->value, u"Dear Sam,\n\nsee you **Monday**.");

    // Exactly one call reached the model, at the chat-completions path.
    ASSERT_EQ(model.requests().size(), 1);
    EXPECT_EQ(model.requests()[0].path, "/v1/chat/completions");
    // Both the dictation and the screen text travel inside the last message's content, each in its
    // own delimited block.
    const QJsonArray messages =
        QJsonDocument::fromJson(model.requests()[0].body).object().value(u"messages").toArray();
    const QString user = messages.last().toObject().value(u"content").toString();
    EXPECT_EQ(delimited(user, QStringLiteral("dictation")), u"dear sam see you monday");
    EXPECT_EQ(delimited(user, QStringLiteral("screen")), u"Application: Mail\nInbox");
}

TEST_F(RefinementServerTest, ServerFailuresShowTheServersMessage) {
    // The model's own "overloaded" message is not passed on: the user sees the generic retry
    // sentence.
    model.enqueue({500, R"({"error":{"message":"overloaded"}})"});
    const auto failedModel = refine(QStringLiteral("hello"), QString());
    ASSERT_TRUE(failedModel->errorAs<RefinementError>());
    EXPECT_EQ(failedModel->errorAs<RefinementError>()->description(), u"Rewriting failed. Please try again.");

    // A second server on the same data (so the same accounts and signing key) without a model.
    ServerProcess withoutModel(TestServerAccounts::dataDir().toStdString(), {});
    // Prints the second server's log if it failed to start.
    ASSERT_TRUE(withoutModel.started()) << withoutModel.log();
    // Only the base URL changes; the stored session token stays, and the second server accepts it
    // because it shares the same data.
    suite.setString(QStringLiteral("quilloraBackendBaseURL"), QString::fromStdString(withoutModel.baseUrl()));
    const auto noModel = refine(QStringLiteral("hello"), QString());
    ASSERT_TRUE(noModel->errorAs<RefinementError>());
    // Without a model the server's answer is classed as the server case and carries its own
    // sentence.
    EXPECT_EQ(noModel->errorAs<RefinementError>()->errorCase(), RefinementError::Case::server);
    EXPECT_EQ(noModel->errorAs<RefinementError>()->description(),
              u"Rewriting isn't available on this server yet.");
}

TEST_F(RefinementServerTest, ATamperedTokenSignsOut) {
    const QString token = store.keychainRead(KeychainStore::sessionTokenAccount).value();
    // One extra character spoils the token, so the server rejects it.
    store.keychainSave(KeychainStore::sessionTokenAccount, token + QStringLiteral("x"));
    // The spy is attached before the request so the invalidation it causes is counted.
    QSignalSpy invalidated(&invalidator, &DeviceSessionInvalidator::deviceSessionInvalidated);

    const auto settled = refine(QStringLiteral("hello"), QString());
    ASSERT_TRUE(settled->errorAs<RefinementError>());
    EXPECT_EQ(settled->errorAs<RefinementError>()->errorCase(), RefinementError::Case::signedOut);
    // Rejection signs out: one invalidation, the token deleted, and the model never called.
    EXPECT_EQ(invalidated.size(), 1);
    EXPECT_FALSE(store.keychainRead(KeychainStore::sessionTokenAccount));
    EXPECT_TRUE(model.requests().isEmpty());
}

} // namespace

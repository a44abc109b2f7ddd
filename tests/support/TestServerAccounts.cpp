// SPDX-License-Identifier: MIT
#include "TestServerAccounts.h"

#include "Wait.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QUuid>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Blocks until the reply ends; failures are recorded as non-fatal expectations, so the caller
// carries on with whatever came back.
QJsonObject post(QNetworkAccessManager &network, const QString &path, const QJsonObject &body) {
    QNetworkRequest request(TestServerAccounts::serverURL().resolved(QUrl(path)));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    // The reply is deleted when this function returns, finished or not.
    std::unique_ptr<QNetworkReply> reply(network.post(request, QJsonDocument(body).toJson()));
    // If the wait runs out, the reply is still read: its status 0 fails the next check and the
    // body is most likely empty.
    EXPECT_TRUE(waitUntil([&] { return reply->isFinished(); }, 30));
    EXPECT_EQ(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200) << path.toStdString();
    // A body that is not a JSON object gives an empty object, whose lookups give empty values.
    return QJsonDocument::fromJson(reply->readAll()).object();
}

} // namespace

QUrl TestServerAccounts::serverURL() {
    return QUrl(qEnvironmentVariable("QUILLORA_TEST_SERVER_URL"));
}

QString TestServerAccounts::dataDir() {
    return qEnvironmentVariable("QUILLORA_TEST_SERVER_DATA_DIR");
}

QString TestServerAccounts::signIn(QNetworkAccessManager &network, const QString &prefix) {
    // Id128 gives 32 hex digits without braces or dashes, e.g. prefix "dict" gives "dict-<32 hex
    // digits>@example.com", a new address each call.
    const QString email =
        QStringLiteral("%1-%2@example.com").arg(prefix, QUuid::createUuid().toString(QUuid::Id128));
    return signInAddress(network, email, QStringLiteral("linux"));
}

QString TestServerAccounts::signInAddress(QNetworkAccessManager &network, const QString &email,
                                          const QString &platform) {
    // The reply is not used; the code arrives as a mail file, read right after the request returns
    // without polling.
    post(network, QStringLiteral("/api/email-request"), {{QStringLiteral("email"), email}});
    const QString code = mailedCode(email);
    // A missing code is recorded as a failure, but verification is still attempted with the empty
    // code.
    EXPECT_EQ(code.size(), 6) << "no sign-in code mailed to " << email.toStdString();

    const QJsonObject reply =
        post(network, QStringLiteral("/api/email-verify"),
             {{QStringLiteral("email"), email},
              {QStringLiteral("code"), code},
              {QStringLiteral("agreedToTerms"), QStringLiteral("true")},
              {QStringLiteral("consentVersion"), QStringLiteral("2026-01")},
              {QStringLiteral("device"),
               QJsonObject{{QStringLiteral("id"), QUuid::createUuid().toString(QUuid::WithoutBraces)},
                           {QStringLiteral("platform"), platform},
                           {QStringLiteral("name"), QStringLiteral("Test")}}}});
    // A missing token gives an empty string, which the next check records as a failure.
    const QString token = reply.value(u"token").toString();
    EXPECT_FALSE(token.isEmpty());
    return token;
}

QString TestServerAccounts::mailedCode(const QString &email) {
    const QDir mail(TestServerAccounts::dataDir() + QStringLiteral("/mail"));
    static const QRegularExpression codeLine(QStringLiteral("sign-in code is (\\d{6})"));
    QString code;
    // Names are sorted in ascending order, which puts the newest message last.
    for (const QString &name : mail.entryList(QDir::Files, QDir::Name)) {
        QFile file(mail.filePath(name));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QString message = QString::fromUtf8(file.readAll());
        // Newest sorts last.
        if (message.contains(QStringLiteral("To: ") + email))
            code = codeLine.match(message).captured(1);
    }
    // Empty when no message is addressed to `email`, and also when the newest such message has no
    // code line, since a failed match captures an empty string.
    return code;
}

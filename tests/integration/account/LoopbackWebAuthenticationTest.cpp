// SPDX-License-Identifier: MIT
// The loopback listener of a browser sign-in, with raw HTTP requests standing in for the browser.
#include "platform/linux/LoopbackWebAuthentication.h"
#include "FakeProcessLauncher.h"
#include "Wait.h"

#include <QTcpSocket>
#include <gtest/gtest.h>

namespace {

struct RawReply {
    int status = 0;
    QByteArray body;
    bool connected = false;
};

// Sends `request` as it stands and reads until the listener closes the connection.
RawReply send(const QUrl &redirect, const QByteArray &request) {
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), quint16(redirect.port()));
    RawReply reply;
    reply.connected = socket.waitForConnected(5000);
    if (!reply.connected)
        return reply;
    socket.write(request);
    QByteArray received;
    waitUntil([&] {
        received += socket.readAll();
        return socket.state() == QAbstractSocket::UnconnectedState;
    });
    received += socket.readAll();
    reply.status = received.mid(9, 3).toInt();
    reply.body = received.mid(received.indexOf("\r\n\r\n") + 4);
    return reply;
}

QByteArray get(const QByteArray &target) {
    return "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
}

class LoopbackWebAuthenticationTest : public ::testing::Test {
protected:
    // Prepares and starts an attempt; gives its redirect address.
    QUrl open() {
        const QUrl redirect = web.prepare();
        EXPECT_TRUE(
            web.start(QUrl(u"https://accounts.example/auth?x=1&state=s%2B1"_qs),
                      [this](const WebAuthentication::Outcome &outcome) { outcomes.append(outcome); }));
        return redirect;
    }

    FakeProcessLauncher launcher;
    LoopbackWebAuthentication web{launcher};
    QList<WebAuthentication::Outcome> outcomes;
};

} // namespace

TEST_F(LoopbackWebAuthenticationTest, OneRedirectOnLoopbackEndsTheAttempt) {
    const QUrl redirect = open();
    EXPECT_EQ(redirect.scheme(), u"http");
    EXPECT_EQ(redirect.host(), u"127.0.0.1");
    EXPECT_EQ(redirect.path(), u"/oauth2redirect");
    ASSERT_EQ(launcher.launches.size(), 1);
    EXPECT_EQ(launcher.launches[0].program, u"xdg-open");
    EXPECT_EQ(launcher.launches[0].arguments,
              QStringList{u"https://accounts.example/auth?x=1&state=s%2B1"_qs});

    // Anything but the browser's return with the attempt's state is turned away and changes nothing: another
    // local process could otherwise end the sign-in or hand over a code of its own account.
    const QByteArray strangers[] = {
        get("/?state=s%2B1"),
        get("/oauth2redirect/x?code=1&state=s%2B1"),
        get("http://evil.example/oauth2redirect?code=1&state=s%2B1"),
        "POST /oauth2redirect?code=1&state=s%2B1 HTTP/1.1\r\nContent-Length: 0\r\n\r\n",
        "GARBAGE\r\n\r\n",
        get("/oauth2redirect?code=1"),
        get("/oauth2redirect?code=1&state="),
        get("/oauth2redirect?code=1&state=S%2B1"),
        get("/oauth2redirect?code=1&state=other&state=s%2B1"),
    };
    for (const QByteArray &request : strangers) {
        const RawReply reply = send(redirect, request);
        EXPECT_EQ(reply.status, 400) << request.constData();
    }
    // A request line too long to be the browser's is cut off.
    EXPECT_EQ(send(redirect, "GET /oauth2redirect?code=" + QByteArray(64 * 1024, 'a')).status, 431);
    EXPECT_TRUE(outcomes.isEmpty());

    const RawReply answered =
        send(redirect, get("/oauth2redirect?code=4%2FabC&code=2&scope=email&state=s%2B1"));
    EXPECT_EQ(answered.status, 200);
    EXPECT_TRUE(answered.body.contains("return to Quillora"));
    ASSERT_TRUE(waitUntil([&] { return !outcomes.isEmpty(); }));
    ASSERT_TRUE(outcomes[0].callbackURL);
    EXPECT_EQ(outcomes[0].callbackURL->toString(QUrl::FullyEncoded),
              u"http://127.0.0.1:%1/oauth2redirect?code=4%2FabC&code=2&scope=email&state=s%2B1"_qs.arg(
                  redirect.port()));

    // The listener is gone: a second redirect finds nobody.
    EXPECT_FALSE(send(redirect, get("/oauth2redirect?code=again&state=s%2B1")).connected);
    EXPECT_EQ(outcomes.size(), 1);
}

TEST_F(LoopbackWebAuthenticationTest, CancelledOrUnopenedAttemptsListenNoLonger) {
    const QUrl cancelled = open();
    // A browser connected but has not asked yet: its connection is dropped.
    QTcpSocket early;
    early.connectToHost(QStringLiteral("127.0.0.1"), quint16(cancelled.port()));
    ASSERT_TRUE(early.waitForConnected(5000));
    early.write("GET /oauth2redirect?co");
    ASSERT_TRUE(waitUntil([&] { return web.findChildren<QTcpSocket *>().size() == 1; }));
    web.cancel();
    EXPECT_TRUE(waitUntil([&] { return early.state() == QAbstractSocket::UnconnectedState; }));
    EXPECT_FALSE(send(cancelled, get("/oauth2redirect?code=late")).connected);

    // A new attempt gives the previous one up.
    const QUrl superseded = open();
    const QUrl current = open();
    EXPECT_NE(superseded.port(), current.port());
    EXPECT_FALSE(send(superseded, get("/oauth2redirect?code=old")).connected);

    // Without a state to check the return against, or without a browser, nothing listens either.
    const QUrl stateless = web.prepare();
    EXPECT_FALSE(web.start(QUrl(u"https://accounts.example/auth"_qs), [](const auto &) {}));
    EXPECT_FALSE(send(stateless, get("/oauth2redirect?code=x")).connected);
    launcher.startsSucceed = false;
    const QUrl unopened = web.prepare();
    EXPECT_FALSE(web.start(QUrl(u"https://accounts.example/auth?state=s"_qs), [](const auto &) {}));
    EXPECT_FALSE(send(unopened, get("/oauth2redirect?code=x&state=s")).connected);
    EXPECT_TRUE(outcomes.isEmpty());
}

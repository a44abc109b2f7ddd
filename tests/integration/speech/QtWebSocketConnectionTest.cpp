// SPDX-License-Identifier: MIT
// The Qt WebSocket behind a speech stream, against loopback servers.
#include "speech/QtWebSocketConnection.h"
#include "VirtualClock.h"
#include "Wait.h"
#include "WebSocketStandIn.h"

#include <QNetworkRequest>
#include <QTcpServer>
#include <QTcpSocket>
#include <gtest/gtest.h>

namespace {

// The middle handler is left empty, so binary messages from the server are not recorded; only text
// and failures are.
struct Recorder {
    WebSocketConnection::Handlers handlers() {
        return {[this](const QString &text) { texts.append(text); },
                {},
                [this](const QString &description) { failures.append(description); }};
    }
    QStringList texts;
    QStringList failures;
};

} // namespace

TEST(QtWebSocketConnection, MessagesWaitForTheOpenSocketAndAServerCloseFailsIt) {
    WebSocketStandIn service;
    ASSERT_TRUE(service.listen());
    VirtualClock clock;
    Recorder recorder;
    const auto socket = QtWebSocketConnection::create(clock);
    socket->open(QNetworkRequest(service.url(QStringLiteral("/stream"))), recorder.handlers());
    // Both sends happen before the handshake finishes; the connection holds them and delivers
    // both, in order, once the socket opens.
    socket->sendText(QStringLiteral("configuration"));
    socket->sendBinary(QByteArrayLiteral("\x01\x02"));
    ASSERT_TRUE(waitUntil([&] { return service.frames().size() == 2; }));
    EXPECT_EQ(service.textFrames(), QStringList{QStringLiteral("configuration")});
    EXPECT_EQ(service.binaryFrames(), QList<QByteArray>{QByteArrayLiteral("\x01\x02")});

    service.sendText(QStringLiteral("result"));
    ASSERT_TRUE(waitUntil([&] { return !recorder.texts.isEmpty(); }));
    // A server-side close with 1011 reaches the handlers as one failure whose sentence includes
    // the code.
    service.close(1011);
    ASSERT_TRUE(waitUntil([&] { return !recorder.failures.isEmpty(); }));
    EXPECT_EQ(recorder.failures, QStringList{QStringLiteral("The server closed the connection, code 1011")});
    // Nothing leaves a failed socket, and it fails only once.
    socket->sendText(QStringLiteral("late"));
    // Advancing well past any timeout and then pausing gives a stray frame or a second failure the
    // chance to show up.
    clock.advance(120);
    // With a predicate that is never true, waitUntil is a 0.2-second real pause that lets the
    // event loop run.
    waitUntil([] { return false; }, 0.2);
    EXPECT_EQ(service.frames().size(), 2);
    EXPECT_EQ(recorder.failures.size(), 1);
}

TEST(QtWebSocketConnection, CancelClosesWithItsCodeAndReportsNothing) {
    WebSocketStandIn service;
    ASSERT_TRUE(service.listen());
    VirtualClock clock;
    Recorder recorder;
    const auto socket = QtWebSocketConnection::create(clock);
    socket->open(QNetworkRequest(service.url(QStringLiteral("/stream"))), recorder.handlers());
    // Once a message has gone through, the socket is open on both sides.
    socket->sendText(QStringLiteral("hello"));
    ASSERT_TRUE(waitUntil([&] { return !service.frames().isEmpty(); }));
    // A cancel from this side sends 1001 to the server, and the test expects no failure to be
    // reported.
    socket->cancel(1001);
    ASSERT_TRUE(waitUntil([&] { return !service.closeCodes().isEmpty(); }));
    EXPECT_EQ(service.closeCodes(), QList<quint16>{1001});
    waitUntil([] { return false; }, 0.2);
    EXPECT_TRUE(recorder.failures.isEmpty());
}

// Qt's socket has no timeout for its opening handshake; the wrapper gives it the request timeout.
TEST(QtWebSocketConnection, HandshakeWithoutAnswerTimesOutOnThePlatformClock) {
    // Accepts the TCP connection but never answers the WebSocket handshake.
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    VirtualClock clock;
    Recorder recorder;
    const auto socket = QtWebSocketConnection::create(clock);
    socket->open(QNetworkRequest(QUrl(QStringLiteral("ws://127.0.0.1:%1/").arg(silent.serverPort()))),
                 recorder.handlers());
    ASSERT_TRUE(waitUntil([&] { return silent.hasPendingConnections(); }));
    // Holding the accepted socket keeps the connection open, so the client is left waiting for a
    // handshake reply rather than seeing a dropped link.
    const std::unique_ptr<QTcpSocket> peer(silent.nextPendingConnection());

    clock.advance(59.9);
    waitUntil([] { return false; }, 0.2);
    EXPECT_TRUE(recorder.failures.isEmpty());
    // 59.9 plus 0.2 passes 60 seconds. The failure is checked at once, with no wait, so it is
    // reported inside clock.advance.
    clock.advance(0.2);
    EXPECT_EQ(recorder.failures, QStringList{QStringLiteral("The request timed out.")});
    // The timeout also closes the TCP connection, which the peer sees as unconnected.
    EXPECT_TRUE(waitUntil([&] { return peer->state() == QAbstractSocket::UnconnectedState; }));
}

// Qt refuses an empty URL inside `open`: the failure arrives before `open` returns, and only once.
TEST(QtWebSocketConnection, UnusableURLFailsInsideOpen) {
    VirtualClock clock;
    Recorder recorder;
    const auto socket = QtWebSocketConnection::create(clock);
    socket->open(QNetworkRequest(QUrl()), recorder.handlers());
    EXPECT_EQ(recorder.failures.size(), 1);
    // Running the clock past the handshake timeout shows that no timer fires a second failure.
    clock.advance(QtWebSocketConnection::handshakeTimeoutSeconds + 1);
    EXPECT_EQ(recorder.failures.size(), 1);
}

// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QUrl>

class QNetworkAccessManager;

// A fresh account at the product server of the test session (scripts/services/30-quillora-server.sh),
// signed in through the e-mail code road; the server writes its mail to files in its data folder.
class TestServerAccount final {
public:
    // QUILLORA_TEST_SERVER_URL; empty when the tests do not run through scripts/test.
    static QUrl serverURL();
    // The new account's session token; empty (with a test failure recorded) when sign-in failed.
    static QString signIn(QNetworkAccessManager &network);
};

// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QUrl>

class QNetworkAccessManager;

// Accounts on the product server of the test session (scripts/services/30-quillora-server.sh), signed in
// through the e-mail code, which the server writes to files in its data folder.
class TestServerAccounts final {
public:
    // Empty when the tests do not run through scripts/test.
    static QUrl serverURL();
    static QString dataDir();
    // Signs in a new account for a fresh address starting with `prefix`; returns its session token, or
    // an empty string after recording a test failure.
    static QString signIn(QNetworkAccessManager &network, const QString &prefix);
    // Signs `email` in from a new device of `platform`, as another installation would.
    static QString signInAddress(QNetworkAccessManager &network, const QString &email,
                                 const QString &platform);
    // The newest sign-in code mailed to `email`; empty when there is none.
    static QString mailedCode(const QString &email);
};

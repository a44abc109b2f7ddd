// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QUrl>

class QNetworkAccessManager;

// Signs a fresh account in to the product server of the test session by the e-mail code road (the
// server writes its mail to files in its data folder) and returns the session token, or an empty
// string with a test failure recorded.
class ServerSignIn final {
public:
    static QString signIn(QNetworkAccessManager &network, const QUrl &server, const QString &mailFolder,
                          const QString &emailPrefix);
};

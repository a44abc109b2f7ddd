// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QString>
#include <exception>

// A failure of the session client that carries the sentence shown under the sign-in controls.
class SessionError final : public std::exception {
public:
    static SessionError server(const QString &sentence);

    const QString &sentence() const { return m_sentence; }
    const char *what() const noexcept override { return m_what.constData(); }

private:
    explicit SessionError(const QString &sentence);

    QString m_sentence;
    QByteArray m_what;
};

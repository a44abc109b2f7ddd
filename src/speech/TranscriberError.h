// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QString>
#include <exception>

// Why a transcription session ended early; the description is the sentence the overlay shows.
class TranscriberError final : public std::exception {
public:
    enum class Case { audioSession, connection, notAuthorized };

    static TranscriberError audioSession(const QString &text);
    static TranscriberError connection(const QString &text);
    static TranscriberError notAuthorized();

    Case errorCase() const { return m_case; }
    QString description() const;
    const char *what() const noexcept override { return m_what.constData(); }

private:
    TranscriberError(Case errorCase, const QString &text);

    Case m_case;
    QString m_text;
    QByteArray m_what;
};

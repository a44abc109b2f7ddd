// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QString>
#include <exception>

// Why the server could not rewrite a dictation; the description is the sentence the overlay shows.
class RefinementError final : public std::exception {
public:
    enum class Case { server, signedOut, decoding, empty };

    static RefinementError server(const QString &text);
    static RefinementError signedOut();
    static RefinementError decoding();
    static RefinementError empty();

    Case errorCase() const { return m_case; }
    QString description() const;
    const char *what() const noexcept override { return m_what.constData(); }

private:
    RefinementError(Case errorCase, const QString &text);

    Case m_case;
    QString m_text;
    QByteArray m_what;
};

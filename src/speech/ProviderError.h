// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QString>
#include <exception>

// Why no speech credential could be had; the description is the sentence the overlay shows.
class ProviderError final : public std::exception {
public:
    enum class Case { server, signedOut, keychainLocked, decoding };

    static ProviderError server(const QString &text);
    static ProviderError signedOut();
    // The session token cannot be read while the user's keyring is locked.
    static ProviderError keychainLocked();
    static ProviderError decoding();

    Case errorCase() const { return m_case; }
    QString description() const;
    const char *what() const noexcept override { return m_what.constData(); }

private:
    ProviderError(Case errorCase, const QString &text);

    Case m_case;
    QString m_text;
    QByteArray m_what;
};

// SPDX-License-Identifier: MIT
#include "rewriting/RefinementError.h"

RefinementError::RefinementError(Case errorCase, const QString &text)
    : m_case(errorCase)
    , m_text(text)
    , m_what(description().toUtf8()) {}

RefinementError RefinementError::server(const QString &text) {
    return RefinementError(Case::server, text);
}

RefinementError RefinementError::signedOut() {
    return RefinementError(Case::signedOut, {});
}

RefinementError RefinementError::decoding() {
    return RefinementError(Case::decoding, {});
}

RefinementError RefinementError::empty() {
    return RefinementError(Case::empty, {});
}

QString RefinementError::description() const {
    switch (m_case) {
    case Case::server:
        return m_text;
    case Case::signedOut:
        return QStringLiteral("Sign in to Quillora to use Duzezozo and Zeduvada.");
    case Case::decoding:
        return QStringLiteral("Couldn't read the response.");
    case Case::empty:
        break;
    }
    return QStringLiteral("Got an empty response.");
}

// SPDX-License-Identifier: MIT
#include "speech/TranscriberError.h"

// m_what is built from description(), which reads m_case and m_text; both are declared before
// m_what, so they are set first.
TranscriberError::TranscriberError(Case errorCase, const QString &text)
    : m_case(errorCase)
    , m_text(text)
    , m_what(description().toUtf8()) {}

TranscriberError TranscriberError::audioSession(const QString &text) {
    return TranscriberError(Case::audioSession, text);
}

TranscriberError TranscriberError::connection(const QString &text) {
    return TranscriberError(Case::connection, text);
}

// The text stays empty; description() supplies the fixed sentence for this case.
TranscriberError TranscriberError::notAuthorized() {
    return TranscriberError(Case::notAuthorized, {});
}

QString TranscriberError::description() const {
    if (m_case == Case::notAuthorized)
        return QStringLiteral("Enable microphone access for Quillora.");
    return m_text;
}

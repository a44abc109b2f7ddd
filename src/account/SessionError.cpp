// SPDX-License-Identifier: MIT
#include "account/SessionError.h"

// The UTF-8 copy lives in a member, so the pointer `what()` returns stays valid as long as the
// error.
SessionError::SessionError(const QString &sentence)
    : m_sentence(sentence)
    , m_what(sentence.toUtf8()) {}

SessionError SessionError::server(const QString &sentence) {
    return SessionError(sentence);
}

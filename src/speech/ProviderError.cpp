// SPDX-License-Identifier: MIT
#include "speech/ProviderError.h"

// Builds the user-facing failures of getting a speech credential. Each factory fixes one case, and
// only `server` keeps a caller's text. The constructor computes the description once and keeps it
// as UTF-8 so `what()` can hand out a pointer that lives as long as the error; `m_what` is
// declared after `m_case` and `m_text`, so both are set when `description()` runs. `decoding` has
// no sentence of its own and falls through to the generic retry message.
ProviderError::ProviderError(Case errorCase, const QString &text)
    : m_case(errorCase)
    , m_text(text)
    , m_what(description().toUtf8()) {}

ProviderError ProviderError::server(const QString &text) {
    return ProviderError(Case::server, text);
}

ProviderError ProviderError::signedOut() {
    return ProviderError(Case::signedOut, {});
}

ProviderError ProviderError::keychainLocked() {
    return ProviderError(Case::keychainLocked, {});
}

ProviderError ProviderError::decoding() {
    return ProviderError(Case::decoding, {});
}

QString ProviderError::description() const {
    switch (m_case) {
    case Case::server:
        return m_text;
    case Case::signedOut:
        return QStringLiteral("Sign in to Quillora to start dictating.");
    case Case::keychainLocked:
        return QStringLiteral("Your keyring is locked. Unlock it to start dictating.");
    case Case::decoding:
        break;
    }
    return QStringLiteral("Couldn't start dictation. Please try again.");
}

// SPDX-License-Identifier: MIT
#include "speech/TransportError.h"

// what() returns a UTF-8 copy held by the error itself, so the pointer stays valid as long as the
// error does.
TransportError::TransportError(QNetworkReply::NetworkError code, const QString &description)
    : m_code(code)
    , m_description(description)
    , m_what(description.toUtf8()) {}

// Uses the cancellation code, so isCancellation() is true.
TransportError TransportError::cancelled() {
    return TransportError(QNetworkReply::OperationCanceledError, QStringLiteral("Operation canceled"));
}

TransportError TransportError::timedOut() {
    return TransportError(QNetworkReply::TimeoutError, QStringLiteral("The request timed out."));
}

// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <optional>

// The mail that the product server of the test session writes to files in its data folder.
class ServerMail final {
public:
    // The sign-in code of the newest message to `email`, none when there is no such message.
    static std::optional<QString> signInCode(const QString &email);
};

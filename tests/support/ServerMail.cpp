// SPDX-License-Identifier: MIT
#include "ServerMail.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

std::optional<QString> ServerMail::signInCode(const QString &email) {
    const QDir mail(qEnvironmentVariable("QUILLORA_TEST_SERVER_DATA_DIR") + QStringLiteral("/mail"));
    // A code is six digits, and only the first such line in a message is captured.
    static const QRegularExpression codeLine(QStringLiteral("sign-in code is (\\d{6})"));
    std::optional<QString> code;
    // Newest sorts last.
    for (const QString &name : mail.entryList(QDir::Files, QDir::Name)) {
        QFile file(mail.filePath(name));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QString message = QString::fromUtf8(file.readAll());
        const QRegularExpressionMatch match = codeLine.match(message);
        // Every matching message overwrites the code, so with names in ascending order the last
        // match wins; a message to the address without a code line leaves the previous code in
        // place.
        if (message.contains(QStringLiteral("To: ") + email) && match.hasMatch())
            code = match.captured(1);
    }
    // Stays empty when the mail folder is missing or empty or no message matches.
    return code;
}

// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

// A delivered result: plain text for applications that take only text, and a whole HTML document for
// those that take rich text. An empty html means the value has no formatted rendition.
struct FormattedText final {
    QString plainText;
    QString html;

    // Converts a Markdown reply into both renditions. Never fails; pure, so any thread may call it.
    static FormattedText fromMarkdown(const QString &markdown);

    friend bool operator==(const FormattedText &, const FormattedText &) = default;
};

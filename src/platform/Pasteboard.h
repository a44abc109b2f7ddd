// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>
#include <utility>

// One item of the pasteboard: its data under every type it offers, in the owner's order.
struct PasteboardItem {
    QList<std::pair<QString, QByteArray>> data;

    bool operator==(const PasteboardItem &) const = default;
};

// The general pasteboard (the desktop's clipboard).
class Pasteboard {
public:
    virtual ~Pasteboard() = default;

    // Types of the written data: UTF-8 plain text and UTF-8 HTML.
    static inline const QString stringType = QStringLiteral("text/plain");
    static inline const QString htmlType = QStringLiteral("text/html");

    // Rises with every change of the pasteboard's contents, our own writes included.
    virtual qint64 changeCount() = 0;
    // A copy of every item with all its typed data; empty when the pasteboard is empty.
    virtual QList<PasteboardItem> items() = 0;
    // Replaces the contents with `items` (an empty list leaves the pasteboard empty) as one change.
    // Returns whether the pasteboard took the new contents.
    virtual bool clearAndWrite(const QList<PasteboardItem> &items) = 0;
    // The plain-text value; none when the pasteboard holds no text.
    virtual std::optional<QString> string() = 0;
};

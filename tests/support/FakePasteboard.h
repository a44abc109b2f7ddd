// SPDX-License-Identifier: MIT
#pragma once

#include "platform/Pasteboard.h"

// A pasteboard in memory that counts its reads, so that tests can tell which reads were made.
class FakePasteboard final : public Pasteboard {
public:
    qint64 changeCount() override { return count; }
    QList<PasteboardItem> items() override {
        ++itemReads;
        return contents;
    }
    bool clearAndWrite(const QList<PasteboardItem> &items) override {
        contents = items;
        ++count;
        return true;
    }
    std::optional<QString> string() override {
        ++stringReads;
        for (const PasteboardItem &item : contents) {
            for (const auto &[type, bytes] : item.data) {
                if (type == stringType)
                    return QString::fromUtf8(bytes);
            }
        }
        return std::nullopt;
    }

    // Another application writes plain text.
    void writeForeign(const QString &text) { clearAndWrite({PasteboardItem{{{stringType, text.toUtf8()}}}}); }

    QList<PasteboardItem> contents;
    qint64 count = 0;
    int itemReads = 0;
    int stringReads = 0;
};

// SPDX-License-Identifier: MIT
#pragma once

#include "platform/Pasteboard.h"

#include <QClipboard>
#include <QObject>

// The CLIPBOARD selection (or the PRIMARY one) through Qt. The change count rises with every change Qt
// reports (another client taking the selection, our own writes) and at least once with every own write.
class QClipboardPasteboard final : public QObject, public Pasteboard {
    Q_OBJECT

public:
    explicit QClipboardPasteboard(QClipboard::Mode mode = QClipboard::Clipboard, QObject *parent = nullptr);

    qint64 changeCount() override { return m_changeCount; }
    QList<PasteboardItem> items() override;
    bool clearAndWrite(const QList<PasteboardItem> &items) override;
    std::optional<QString> string() override;

    // Qt waits this long for the owner of the selection to answer one conversion.
    static constexpr qint64 conversionTimeoutMs = 5000;

private:
    QClipboard *m_clipboard;
    QClipboard::Mode m_mode;
    qint64 m_changeCount = 0;
};

// SPDX-License-Identifier: MIT
#include "platform/linux/QClipboardPasteboard.h"

#include <QClipboard>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QMimeData>

namespace {

// Targets every X selection owner answers about the selection itself (ICCCM 2.6.2), and the image
// format Qt adds on its own for every image: none of them is content to keep.
bool isContent(const QString &format) {
    static const QStringList meta = {
        QStringLiteral("TARGETS"),         QStringLiteral("MULTIPLE"),
        QStringLiteral("TIMESTAMP"),       QStringLiteral("SAVE_TARGETS"),
        QStringLiteral("DELETE"),          QStringLiteral("INSERT_SELECTION"),
        QStringLiteral("INSERT_PROPERTY"), QStringLiteral("application/x-qt-image"),
    };
    return !format.isEmpty() && !meta.contains(format);
}

} // namespace

QClipboardPasteboard::QClipboardPasteboard(QClipboard::Mode mode, QObject *parent)
    : QObject(parent)
    , m_clipboard(QGuiApplication::clipboard())
    , m_mode(mode) {
    connect(m_clipboard, &QClipboard::changed, this, [this](QClipboard::Mode changed) {
        if (changed == m_mode)
            ++m_changeCount;
    });
}

QList<PasteboardItem> QClipboardPasteboard::items() {
    const QMimeData *data = m_clipboard->mimeData(m_mode);
    if (!data)
        return {};
    PasteboardItem item;
    // Each conversion from a foreign owner blocks until it answers or Qt gives up: an owner that does not
    // answer costs one timeout, not one per format.
    QElapsedTimer elapsed;
    elapsed.start();
    for (const QString &format : data->formats()) {
        if (elapsed.elapsed() >= conversionTimeoutMs)
            break;
        if (!isContent(format))
            continue;
        const QByteArray bytes = data->data(format);
        if (!bytes.isEmpty())
            item.data.append({format, bytes});
    }
    if (item.data.isEmpty())
        return {};
    return {item};
}

bool QClipboardPasteboard::clearAndWrite(const QList<PasteboardItem> &items) {
    const qint64 before = m_changeCount;
    if (items.isEmpty()) {
        m_clipboard->clear(m_mode);
    } else {
        // The X clipboard holds one item: the data of every item, the first item's type winning.
        auto *data = new QMimeData;
        for (const PasteboardItem &item : items) {
            for (const auto &[type, bytes] : item.data) {
                if (!data->hasFormat(type))
                    data->setData(type, bytes);
            }
        }
        m_clipboard->setMimeData(data, m_mode);
    }
    if (m_changeCount == before)
        ++m_changeCount;
    return items.isEmpty() ||
           (m_mode == QClipboard::Selection ? m_clipboard->ownsSelection() : m_clipboard->ownsClipboard());
}

std::optional<QString> QClipboardPasteboard::string() {
    const QMimeData *data = m_clipboard->mimeData(m_mode);
    if (!data || !data->hasText())
        return std::nullopt;
    return data->text();
}

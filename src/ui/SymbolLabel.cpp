// SPDX-License-Identifier: MIT
#include "ui/SymbolLabel.h"
#include "overlay/views/SymbolView.h"
#include "ui/PlainLabel.h"
#include "ui/ViewText.h"

#include <QHBoxLayout>
#include <QLabel>

// The text label starts empty and the closing set call fills both it and the symbol, so
// construction and later updates share one path that also keeps the accessible name equal to the
// text.
SymbolLabel::SymbolLabel(const QString &symbol, const QString &text, qreal pixelSize, QFont::Weight weight,
                         const QColor &color, bool wrap, QWidget *parent)
    : QWidget(parent)
    , m_symbol(new SymbolView(symbol, pixelSize, color))
    , m_text(makePlainLabel(QString(), pixelSize, weight, color)) {
    m_text->setWordWrap(wrap);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    // Spacing is half the pixel size, truncated: 13 px text gives 6 px between the symbol and the
    // text.
    row->setSpacing(int(pixelSize / 2));
    // With wrapping on, the symbol sits at the top, beside the first line of a multi-line text
    // rather than its middle.
    row->addWidget(m_symbol, 0, wrap ? Qt::AlignTop : Qt::AlignVCenter);
    row->addWidget(m_text, 1);
    set(symbol, text);
}

void SymbolLabel::set(const QString &symbol, const QString &text) {
    m_symbol->setSymbol(symbol);
    m_text->setText(text);
    m_text->setAccessibleName(text);
}

QString SymbolLabel::text() const {
    return m_text->text();
}

QString SymbolLabel::symbol() const {
    return m_symbol->symbol();
}

// SPDX-License-Identifier: MIT
#include "ui/LanguageChoiceCard.h"
#include "overlay/views/BrandFonts.h"
#include "overlay/views/ColorConversion.h"
#include "overlay/views/SymbolArtwork.h"
#include "style/BrandPalette.h"
#include "style/MacStyleColors.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

namespace {

constexpr int symbolSize = 28;
constexpr int symbolFrameHeight = 32;
constexpr int tickSize = 20;
constexpr double cornerRadius = 18;
constexpr int narrowestWidth = 200;

QRect wrapped(const QFont &font, int width, const QString &text) {
    return QFontMetrics(font).boundingRect(QRect(0, 0, width, 10000), Qt::TextWordWrap, text);
}

} // namespace

LanguageChoiceCard::LanguageChoiceCard(bool stacked, QWidget *parent)
    : QAbstractButton(parent)
    , m_stacked(stacked) {
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Minimum);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    connect(this, &QAbstractButton::clicked, this, &LanguageChoiceCard::activated);
    // Assistive technology toggles a checkable button without a click: take it back and act as a click.
    connect(this, &QAbstractButton::toggled, this, [this](bool checked) {
        if (checked == m_card.selected)
            return;
        setChecked(m_card.selected);
        emit activated();
    });
}

void LanguageChoiceCard::setCard(const LanguageChoicesModel::Card &card) {
    // Set before the check state, so that the change is not taken for the user's.
    m_card = card;
    setText(card.title);
    setAccessibleName(card.accessibleName());
    setChecked(card.selected);
    updateGeometry();
    update();
}

QList<LanguageChoiceCard::Block> LanguageChoiceCard::blocks() const {
    const QColor ink = palette().color(QPalette::WindowText);
    return {
        {m_card.title, systemFont(16, QFont::DemiBold), ink},
        {m_card.detail, systemFont(13, QFont::Normal), toQColor(brandSlate())},
        {m_card.value, systemFont(13, m_card.selected ? QFont::DemiBold : QFont::Normal),
         toQColor(m_card.selected ? brandBlueDeep() : brandSlate())},
    };
}

int LanguageChoiceCard::contentHeight(int width) const {
    const int textWidth = qMax(1, width - 2 * padding);
    int height = padding + symbolFrameHeight;
    for (const Block &block : blocks())
        height += spacing + wrapped(block.font, textWidth, block.text).height();
    return height + padding;
}

int LanguageChoiceCard::heightForWidth(int width) const {
    return qMax(m_stacked ? stackedMinimumHeight : sideBySideMinimumHeight, contentHeight(width));
}

QSize LanguageChoiceCard::sizeHint() const {
    const int width = m_stacked ? 2 * narrowestWidth : narrowestWidth;
    return QSize(width, heightForWidth(width));
}

QSize LanguageChoiceCard::minimumSizeHint() const {
    return QSize(narrowestWidth, heightForWidth(narrowestWidth));
}

void LanguageChoiceCard::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool selected = m_card.selected;
    const qreal border = selected ? 2 : 1;
    const QRectF outline = QRectF(rect()).adjusted(border / 2, border / 2, -border / 2, -border / 2);
    QPainterPath shape;
    shape.addRoundedRect(outline, cornerRadius, cornerRadius);
    painter.fillPath(shape, Qt::white);
    painter.setPen(QPen(toQColor(selected ? brandBlue() : macBorder()), border));
    painter.drawPath(shape);

    paintSymbol(painter,
                QRectF(padding, padding + (symbolFrameHeight - symbolSize) / 2.0, symbolSize, symbolSize),
                m_card.symbol, toQColor(brandBlue()));
    if (selected) {
        paintSymbol(painter, QRectF(width() - padding - tickSize, padding, tickSize, tickSize),
                    QStringLiteral("checkmark.circle"), toQColor(brandBlue()));
    }
    const int textWidth = width() - 2 * padding;
    int y = padding + symbolFrameHeight;
    for (const Block &block : blocks()) {
        y += spacing;
        const QRect area = wrapped(block.font, textWidth, block.text);
        painter.setFont(block.font);
        painter.setPen(block.color);
        painter.drawText(QRect(padding, y, textWidth, area.height()), Qt::TextWordWrap | Qt::AlignLeft,
                         block.text);
        y += area.height();
    }
}

// SPDX-License-Identifier: MIT
#include "ui/MacInputField.h"
#include "overlay/views/BrandFonts.h"
#include "overlay/views/ColorConversion.h"

#include <QPainter>

MacInputField::MacInputField(QWidget *parent)
    : QLineEdit(parent) {
    // The native frame is turned off because paintEvent draws its own rounded, bordered shape.
    setFrame(false);
    setFont(systemFont(MacInputStyle::fontPixelSize, QFont::Normal));
    // The margins inset text, cursor and selection from the rounded border on every side.
    setTextMargins(MacInputStyle::horizontalInset, MacInputStyle::verticalInset,
                   MacInputStyle::horizontalInset, MacInputStyle::verticalInset);
    // The rounded background is ours; the line edit draws only text, cursor and selection.
    QPalette colors = palette();
    colors.setColor(QPalette::Base, Qt::transparent);
    setPalette(colors);
    // The macOS focus ring is disabled because focus is shown by the border colour that
    // appearance() picks.
    setAttribute(Qt::WA_MacShowFocusRect, false);
}

MacInputStyle::Appearance MacInputField::appearance() const {
    // The look depends only on focus. The focus handlers repaint so that it switches.
    return MacInputStyle::appearance(hasFocus());
}

QSize MacInputField::sizeHint() const {
    QSize size = QLineEdit::sizeHint();
    // Only the height is raised to the style's minimum; the width stays QLineEdit's own.
    size.setHeight(qMax(size.height(), MacInputStyle::minimumHeight));
    return size;
}

QSize MacInputField::minimumSizeHint() const {
    QSize size = QLineEdit::minimumSizeHint();
    size.setHeight(qMax(size.height(), MacInputStyle::minimumHeight));
    return size;
}

void MacInputField::focusInEvent(QFocusEvent *event) {
    // The base handler runs first so hasFocus() is already updated when the repaint reads
    // appearance().
    QLineEdit::focusInEvent(event);
    update();
}

void MacInputField::focusOutEvent(QFocusEvent *event) {
    QLineEdit::focusOutEvent(event);
    update();
}

void MacInputField::paintEvent(QPaintEvent *event) {
    {
        const MacInputStyle::Appearance look = appearance();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Half the border width inset keeps the stroke inside the widget. The radius shrinks to
        // match.
        const qreal inset = look.borderWidth / 2;
        const QRectF shape = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
        painter.setPen(QPen(toQColor(look.border), look.borderWidth));
        painter.setBrush(Qt::white);
        painter.drawRoundedRect(shape, MacInputStyle::cornerRadius - inset,
                                MacInputStyle::cornerRadius - inset);
    }
    // The line edit then draws text, cursor and selection over the white shape. Its Base colour is
    // transparent, so it leaves the shape visible.
    QLineEdit::paintEvent(event);
}

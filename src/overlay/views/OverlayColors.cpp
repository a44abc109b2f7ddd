// SPDX-License-Identifier: MIT
#include "overlay/views/OverlayColors.h"

// Alpha 217 of 255 is about 85% black, so primary text takes a faint tint from whatever lies
// beneath it.
QColor overlayPrimaryTextColor() {
    return QColor(0, 0, 0, 217);
}

// Half-opaque black (128 of 255) for text that should read lighter than the primary colour, such
// as the transcript.
QColor overlaySecondaryTextColor() {
    return QColor(0, 0, 0, 128);
}

QColor overlayWindowBackgroundColor() {
    return QColor(236, 236, 236);
}

QColor overlayAccentColor() {
    return QColor(0, 122, 255);
}

QPalette overlayPalette() {
    // Qt derives every role from this one colour; the roles set below replace the derived ones
    // used for text, fields, selection and tooltips.
    QPalette palette(overlayWindowBackgroundColor());
    palette.setColor(QPalette::WindowText, overlayPrimaryTextColor());
    palette.setColor(QPalette::Text, overlayPrimaryTextColor());
    palette.setColor(QPalette::ButtonText, overlayPrimaryTextColor());
    palette.setColor(QPalette::Base, Qt::white);
    palette.setColor(QPalette::Highlight, overlayAccentColor());
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::ToolTipBase, Qt::white);
    palette.setColor(QPalette::ToolTipText, overlayPrimaryTextColor());
    return palette;
}

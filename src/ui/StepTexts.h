// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

class QLabel;

// The text styles of the onboarding pages, as plain-text labels.
namespace StepTexts {

// `caption` is in the secondary colour.
enum class Style { headline, caption, body };

constexpr int title2PixelSize = 22;
constexpr int headlinePixelSize = 17;
constexpr int captionPixelSize = 12;
constexpr int bodyPixelSize = 13;

// A wrapping plain-text label; its accessible name is its text.
QLabel *label(const QString &text, Style style, Qt::Alignment alignment = Qt::AlignLeft);

} // namespace StepTexts

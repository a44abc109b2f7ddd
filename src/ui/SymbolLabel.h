// SPDX-License-Identifier: MIT
#pragma once

#include <QFont>
#include <QWidget>

class QLabel;
class SymbolView;

// A text with a symbol before it, read by assistive technology as its text.
class SymbolLabel final : public QWidget {
    Q_OBJECT

public:
    SymbolLabel(const QString &symbol, const QString &text, qreal pixelSize, QFont::Weight weight,
                const QColor &color, bool wrap = false, QWidget *parent = nullptr);

    void set(const QString &symbol, const QString &text);
    QString text() const;
    QString symbol() const;

private:
    SymbolView *m_symbol;
    QLabel *m_text;
};

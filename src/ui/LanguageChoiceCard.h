// SPDX-License-Identifier: MIT
#pragma once

#include "app/LanguageChoicesModel.h"

#include <QAbstractButton>

// One option card of the language choice, painted as a whole: symbol, title, detail and value on a
// white rounded card, outlined and ticked while selected. To assistive technology it is one check box
// named "title, detail, value", CHECKED while selected. Clicking, or its "Toggle" action, does not tick it:
// it emits `activated` and the model decides.
class LanguageChoiceCard final : public QAbstractButton {
    Q_OBJECT

public:
    static constexpr int padding = 18;
    static constexpr int spacing = 8;
    static constexpr int stackedMinimumHeight = 132;
    static constexpr int sideBySideMinimumHeight = 224;

    explicit LanguageChoiceCard(bool stacked, QWidget *parent = nullptr);

    void setCard(const LanguageChoicesModel::Card &card);
    const LanguageChoicesModel::Card &card() const { return m_card; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

signals:
    void activated();

protected:
    void paintEvent(QPaintEvent *event) override;
    void nextCheckState() override {}

private:
    struct Block {
        QString text;
        QFont font;
        QColor color;
    };
    QList<Block> blocks() const;
    int contentHeight(int width) const;

    const bool m_stacked;
    LanguageChoicesModel::Card m_card;
};

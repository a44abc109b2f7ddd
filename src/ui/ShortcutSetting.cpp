// SPDX-License-Identifier: MIT
#include "ui/ShortcutSetting.h"

#include "app/ShortcutSettingModel.h"
#include "overlay/views/BrandFonts.h"
#include "overlay/views/ColorConversion.h"
#include "overlay/views/SymbolArtwork.h"
#include "style/MacStyleColors.h"
#include "ui/HotkeyRecorderButton.h"
#include "ui/KeycapRow.h"
#include "ui/PlainLabel.h"
#include "ui/ViewText.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>

namespace {

constexpr int removeSide = 28;

// A borderless button that only shows a symbol.
class SymbolButton final : public QToolButton {
public:
    explicit SymbolButton(QString symbol)
        : m_symbol(std::move(symbol)) {
        setAutoRaise(true);
        setFixedSize(removeSide, removeSide);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        paintSymbol(painter, QRectF(rect()).adjusted(6, 6, -6, -6), m_symbol, secondaryTextColor(*this));
    }

private:
    QString m_symbol;
};

} // namespace

ShortcutSetting::ShortcutSetting(ShortcutSettingModel &model, QWidget *parent)
    : QWidget(parent)
    , m_model(model)
    , m_keycaps(new KeycapRow)
    , m_notSet(makePlainLabel(QStringLiteral("notSet"), 12, QFont::Normal, secondaryTextColor(*this)))
    , m_remove(new SymbolButton(QStringLiteral("xmark.circle.fill"))) {
    const bool padded = !m_model.isModeSwitch();
    setObjectName(padded ? QStringLiteral("holdToTalkSetting") : QStringLiteral("modeSwitchSetting"));
    auto *column = new QVBoxLayout(this);
    const int padding = padded ? 14 : 0;
    column->setContentsMargins(padding, padding, padding, padding);
    column->setSpacing(12);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(4);
    QLabel *title =
        makePlainLabel(QStringLiteral("settingTitle"), 13, QFont::DemiBold, ViewText::primary(*this));
    title->setText(m_model.title());
    QLabel *subtitle =
        makePlainLabel(QStringLiteral("settingSubtitle"), 12, QFont::Normal, secondaryTextColor(*this));
    subtitle->setText(m_model.subtitle());
    texts->addWidget(title);
    texts->addWidget(subtitle);
    column->addLayout(texts);

    auto *row = new QHBoxLayout;
    row->setSpacing(10);
    m_notSet->setText(ShortcutSettingModel::notSetText);
    m_notSet->setWordWrap(false);
    row->addWidget(m_keycaps);
    row->addWidget(m_notSet);
    row->addStretch(1);
    row->addSpacing(4);
    auto *controls = new QHBoxLayout;
    controls->setSpacing(8);
    controls->addWidget(new HotkeyRecorderButton(m_model.recorder()), 0, Qt::AlignVCenter);
    m_remove->setObjectName(QStringLiteral("removeShortcut"));
    m_remove->setToolTip(ShortcutSettingModel::removeText);
    m_remove->setAccessibleName(ShortcutSettingModel::removeText);
    connect(m_remove, &QToolButton::clicked, &m_model, &ShortcutSettingModel::removeShortcut);
    controls->addWidget(m_remove, 0, Qt::AlignVCenter);
    row->addLayout(controls);
    column->addLayout(row);

    connect(&m_model, &ShortcutSettingModel::changed, this, &ShortcutSetting::refresh);
    refresh();
}

void ShortcutSetting::paintEvent(QPaintEvent *) {
    if (m_model.isModeSwitch())
        return; // sits inside the options group, which has the background
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 12, 12);
    painter.fillPath(shape, toQColor(macSoftFill()));
}

void ShortcutSetting::refresh() {
    const bool notSet = m_model.showsNotSet();
    m_notSet->setVisible(notSet);
    m_keycaps->setVisible(!notSet);
    m_keycaps->set(m_model.keycaps(), m_model.keycapsText());
    m_remove->setVisible(m_model.showsRemoveButton());
}

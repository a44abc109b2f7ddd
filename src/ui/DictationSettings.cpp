// SPDX-License-Identifier: MIT
#include "ui/DictationSettings.h"

#include "app/DictationSettingsModel.h"
#include "overlay/views/BrandFonts.h"
#include "overlay/views/ColorConversion.h"
#include "overlay/views/SymbolArtwork.h"
#include "style/BrandPalette.h"
#include "style/MacStyleColors.h"
#include "ui/Divider.h"
#include "ui/MainWindowEvents.h"
#include "ui/PlainLabel.h"
#include "ui/ShortcutSetting.h"
#include "ui/ViewText.h"

#include <QAbstractButton>
#include <QBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QSignalBlocker>

namespace {

QPainterPath roundedRect(const QRectF &rect, qreal radius) {
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

// The options group's background.
class SoftGroup final : public QWidget {
protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillPath(roundedRect(rect(), 12), toQColor(macSoftFill()));
    }
};

// The section's header row, painted as one element: the option's symbol, "Dictation option" over the
// option's title, and the chevron that points down while open.
class HeaderButton final : public QAbstractButton {
public:
    explicit HeaderButton(DictationSettingsModel &model)
        : m_model(model) {
        setObjectName(QStringLiteral("dictationOptionHeader"));
        setAccessibleName(DictationSettingsModel::headerTitle);
        setToolTip(DictationSettingsModel::headerHelp);
        setAttribute(Qt::WA_Hover);
        setCursor(Qt::PointingHandCursor);
    }
    QSize sizeHint() const override { return {280, 14 + 36 + 14}; }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QPainterPath shape = roundedRect(rect(), 10);
        painter.fillPath(shape, toQColor(macSecondaryFill()));
        const qreal overlay = isDown() ? 0.1 : underMouse() ? 0.05 : 0;
        if (overlay > 0)
            painter.fillPath(shape, QColor::fromRgbF(0, 0, 0, float(overlay)));

        const QColor secondary = secondaryTextColor(*this);
        const QRectF inner = QRectF(rect()).adjusted(14, 14, -14, -14);
        paintSymbol(painter, QRectF(inner.left() + 2, inner.center().y() - 9, 18, 18), m_model.optionSymbol(),
                    secondary);
        const qreal textLeft = inner.left() + 24 + 12;
        painter.setFont(systemFont(13, QFont::DemiBold));
        painter.setPen(ViewText::primary(*this));
        painter.drawText(QRectF(textLeft, inner.top(), inner.width() - 60, 18),
                         Qt::AlignLeft | Qt::AlignVCenter, DictationSettingsModel::headerTitle);
        painter.setFont(systemFont(12, QFont::Normal));
        painter.setPen(secondary);
        painter.drawText(QRectF(textLeft, inner.top() + 22, inner.width() - 60, 16),
                         Qt::AlignLeft | Qt::AlignVCenter, m_model.optionTitle());

        const QRectF chevron(inner.right() - 11, inner.center().y() - 5.5, 11, 11);
        painter.save();
        painter.translate(chevron.center());
        if (m_model.optionsExpanded())
            painter.rotate(90);
        paintSymbol(painter, QRectF(-5.5, -5.5, 11, 11), QStringLiteral("chevron.right"), secondary);
        painter.restore();
    }

private:
    DictationSettingsModel &m_model;
};

// A mode tile: the option's symbol and title, the underline capsule while selected.
class ModeTile final : public QPushButton {
public:
    ModeTile(const QString &title, QString symbol)
        : QPushButton(title)
        , m_symbol(std::move(symbol)) {
        setCheckable(true);
        setAccessibleName(title);
        setMinimumHeight(48);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const bool selected = isChecked();
        painter.fillPath(roundedRect(rect(), 10), toQColor(selected ? brandBlueWash() : macSecondaryFill()));
        const QColor ink = toQColor(selected ? brandBlueDeep() : brandInk());
        const QFont font = systemFont(12, QFont::DemiBold);
        const int textWidth = QFontMetrics(font).horizontalAdvance(text());
        const qreal left = (width() - (14 + 6 + textWidth)) / 2.0;
        paintSymbol(painter, QRectF(left, height() / 2.0 - 7, 14, 14), m_symbol, ink);
        painter.setFont(font);
        painter.setPen(ink);
        painter.drawText(QRectF(left + 20, 0, textWidth + 2, height()), Qt::AlignLeft | Qt::AlignVCenter,
                         text());
        if (selected)
            painter.fillPath(roundedRect(QRectF(width() / 2.0 - 12, height() - 5 - 2, 24, 2), 1),
                             toQColor(brandBlueDeep()));
    }

private:
    QString m_symbol;
};

} // namespace

DictationSettings::DictationSettings(DictationSettingsModel *model, QWidget *parent)
    : QWidget(parent)
    , m_model(model)
    , m_windows(new MainWindowEvents(this)) {
    setObjectName(QStringLiteral("dictationSettings"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    column->addWidget(new ShortcutSetting(m_model->holdToTalk()));
    column->addWidget(makeOptionsGroup());

    connect(m_model, &DictationSettingsModel::optionsExpandedChanged, this,
            &DictationSettings::expandedChanged);
    connect(m_model, &DictationSettingsModel::modeChanged, this, &DictationSettings::refreshMode);
    connect(m_windows, &MainWindowEvents::willClose, this, [this] {
        m_closingWindow = true;
        m_model->mainWindowWillClose();
        m_closingWindow = false;
    });
    refreshMode();
    expandedChanged();
    // Last among the children, so the views that show it go first.
    m_model->setParent(this);
}

bool DictationSettings::sectionShown() const {
    return !m_section->isHidden();
}

QWidget *DictationSettings::makeOptionsGroup() {
    auto *group = new SoftGroup;
    group->setObjectName(QStringLiteral("optionsGroup"));
    auto *column = new QVBoxLayout(group);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_header = new HeaderButton(*m_model);
    connect(m_header, &QAbstractButton::clicked, m_model, &DictationSettingsModel::toggleOptionsExpanded);
    column->addWidget(m_header);
    m_section = makeOptionsSection();
    column->addWidget(m_section);
    m_animation = new QPropertyAnimation(m_section, "maximumHeight", this);
    m_animation->setEasingCurve(QEasingCurve::InOutQuad);
    connect(m_animation, &QPropertyAnimation::finished, this, [this] {
        m_section->setVisible(m_model->optionsExpanded());
        m_section->setMaximumHeight(QWIDGETSIZE_MAX);
    });
    return group;
}

QWidget *DictationSettings::makeOptionsSection() {
    auto *section = new QWidget;
    section->setObjectName(QStringLiteral("optionsSection"));
    auto *column = new QVBoxLayout(section);
    column->setContentsMargins(14, 10, 14, 14);
    column->setSpacing(14);
    auto *tiles = new QHBoxLayout;
    tiles->setSpacing(8);
    m_screenAwareTile = makeTile(true);
    m_speechTile = makeTile(false);
    tiles->addWidget(m_screenAwareTile, 1);
    tiles->addWidget(m_speechTile, 1);
    column->addLayout(tiles);
    QLabel *explanation =
        makePlainLabel(QStringLiteral("modeExplanation"), 12, QFont::Normal, toQColor(brandSlate()));
    explanation->setText(DictationSettingsModel::explanation);
    column->addWidget(explanation);
    column->addWidget(makeDivider());
    column->addWidget(new ShortcutSetting(m_model->modeSwitch()));
    return section;
}

QPushButton *DictationSettings::makeTile(bool screenAware) {
    auto *tile = new ModeTile(
        screenAware ? DictationSettingsModel::screenAwareTitle : DictationSettingsModel::speechToTextTitle,
        screenAware ? DictationSettingsModel::screenAwareSymbol : DictationSettingsModel::speechToTextSymbol);
    tile->setObjectName(screenAware ? QStringLiteral("screenAwareTile") : QStringLiteral("speechToTextTile"));
    // Toggled, not clicked: a screen reader's "Toggle" action toggles without a click. Either way the
    // user chose this tile, also when it was the selected one.
    connect(tile, &QAbstractButton::toggled, m_model, [this, screenAware] {
        m_model->chooseMode(screenAware);
        refreshMode(); // the model's state decides what stays selected
    });
    return tile;
}

void DictationSettings::expandedChanged() {
    const bool expanded = m_model->optionsExpanded();
    m_header->setAccessibleDescription(m_model->expandedValue());
    m_header->update();
    m_animation->stop();
    const int duration = int(m_model->animationDuration() * 1000);
    // Closing when the main window goes, or with Reduce Motion on, is immediate.
    if (duration == 0 || !isVisible() || m_closingWindow) {
        m_section->setMaximumHeight(QWIDGETSIZE_MAX);
        m_section->setVisible(expanded);
        return;
    }
    const int full = m_section->sizeHint().height();
    m_section->setVisible(true);
    m_animation->setDuration(duration);
    m_animation->setStartValue(expanded ? 0 : m_section->height());
    m_animation->setEndValue(expanded ? full : 0);
    m_animation->start();
}

void DictationSettings::refreshMode() {
    const bool screenAware = m_model->quilloraEnabled();
    // Showing the state is no choice of the user's.
    const QSignalBlocker screenAwareBlocker(m_screenAwareTile);
    const QSignalBlocker speechBlocker(m_speechTile);
    m_screenAwareTile->setChecked(screenAware);
    m_speechTile->setChecked(!screenAware);
    m_header->update();
}

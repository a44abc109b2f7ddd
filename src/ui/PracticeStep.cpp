// SPDX-License-Identifier: MIT
#include "ui/PracticeStep.h"

#include "app/PracticeStepModel.h"
#include "overlay/views/BrandFonts.h"
#include "overlay/views/ColorConversion.h"
#include "style/BrandPalette.h"
#include "style/MacStyleColors.h"
#include "ui/Keycap.h"
#include "ui/MacActionButton.h"
#include "ui/MacCard.h"
#include "ui/MainWindowEvents.h"
#include "ui/PlainLabel.h"
#include "ui/PracticeEditor.h"

#include <QBoxLayout>
#include <QLabel>

namespace {

constexpr int fieldHeight = 140;
constexpr int numberSide = 28;

QLabel *label(const char *objectName, const QString &text, qreal size, QFont::Weight weight,
              const QColor &color) {
    QLabel *made = makePlainLabel(QString::fromLatin1(objectName), size, weight, color);
    made->setText(text);
    return made;
}

} // namespace

PracticeStep::PracticeStep(PracticeStepModel *model, QWidget *parent)
    : QWidget(parent)
    , m_model(model)
    , m_windows(new MainWindowEvents(this)) {
    setObjectName(QStringLiteral("practiceStep"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(28);

    auto *header = new QVBoxLayout;
    header->setSpacing(10);
    header->addWidget(label("practiceTitle", QStringLiteral("Try using Quillora"), 28, QFont::DemiBold,
                            toQColor(brandInk())));
    header->addWidget(label("practiceSubtitle",
                            QStringLiteral("Try your first message here. Then use Quillora in any app."), 14,
                            QFont::Normal, toQColor(brandSlate())));
    column->addLayout(header);

    m_body = new QBoxLayout(QBoxLayout::TopToBottom);
    m_body->setSpacing(24);
    m_body->addWidget(makeInstructions(), 1, Qt::AlignTop);
    m_body->addWidget(makePracticeCard(), 1, Qt::AlignTop);
    column->addLayout(m_body);
    column->addStretch(1);

    connect(m_model, &PracticeStepModel::hotkeyChanged, this, &PracticeStep::refreshHotkey);
    connect(m_model, &PracticeStepModel::statusChanged, this, &PracticeStep::refreshStatus);
    connect(&m_model->field(), &PracticeFieldModel::textChanged, this, &PracticeStep::refreshStatus);
    connect(m_windows, &MainWindowEvents::willClose, m_model, &PracticeStepModel::mainWindowWillClose);
    connect(m_windows, &MainWindowEvents::didBecomeKey, m_model, &PracticeStepModel::mainWindowDidBecomeKey);
    refreshHotkey();
    refreshStatus();
    // Last among the children, so the views that show it go first.
    m_model->setParent(this);
}

PracticeStep::~PracticeStep() {
    // The hooks go before the editor the field model points at.
    m_model->pageHidden();
}

void PracticeStep::setWide(bool wide) {
    m_wide = wide;
    m_body->setDirection(wide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    m_body->setSpacing(wide ? 32 : 24);
}

void PracticeStep::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    m_model->pageShown();
}

void PracticeStep::hideEvent(QHideEvent *event) {
    QWidget::hideEvent(event);
    m_model->pageHidden();
}

QWidget *PracticeStep::makeInstructions() {
    auto *instructions = new QWidget;
    instructions->setObjectName(QStringLiteral("practiceInstructions"));
    auto *column = new QVBoxLayout(instructions);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(18);
    const QColor ink = toQColor(brandInk());
    const QColor slate = toQColor(brandSlate());
    column->addWidget(
        label("instructionsTitle", QStringLiteral("Your voice, in any app"), 18, QFont::DemiBold, ink));

    m_pressTitle = label("pressTitle", {}, 15, QFont::DemiBold, ink);
    m_pressDetail = label("pressDetail", {}, 13, QFont::Normal, slate);
    column->addWidget(makeNumberedStep(1, m_pressTitle, m_pressDetail));
    column->addWidget(makeNumberedStep(
        2, label("sayTitle", QStringLiteral("Say what you want to write"), 15, QFont::DemiBold, ink),
        label("sayDetail", QStringLiteral("The Quillora pop-up appears as you speak."), 13, QFont::Normal,
              slate)));
    m_releaseTitle = label("releaseTitle", {}, 15, QFont::DemiBold, ink);
    column->addWidget(makeNumberedStep(
        3, m_releaseTitle,
        label("releaseDetail",
              QStringLiteral("Your words appear in the practice field. You can edit them anytime."), 13,
              QFont::Normal, slate)));

    m_keycapSlot = new QWidget;
    auto *keycapRow = new QHBoxLayout(m_keycapSlot);
    keycapRow->setContentsMargins(40, 0, 0, 0);
    keycapRow->addStretch(1);
    column->addWidget(m_keycapSlot);

    auto *howTo = new MacActionButton(QStringLiteral("How to use Quillora"), false);
    howTo->setSymbol(QStringLiteral("arrow.up.right"));
    howTo->setObjectName(QStringLiteral("howToButton"));
    howTo->setAccessibleName(howTo->text());
    connect(howTo, &QPushButton::clicked, m_model, &PracticeStepModel::openHowTo);
    column->addWidget(howTo, 0, Qt::AlignLeft);
    column->addWidget(
        label("howToCaption",
              QStringLiteral("Watch the short video at the top of the Quillora web site to see it in use."),
              12, QFont::Normal, slate));
    return instructions;
}

QWidget *PracticeStep::makeNumberedStep(int number, QLabel *title, QLabel *detail) {
    auto *step = new QWidget;
    auto *row = new QHBoxLayout(step);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    QLabel *badge =
        label("stepNumber", QString::number(number), 14, QFont::DemiBold, toQColor(brandBlueDeep()));
    badge->setAlignment(Qt::AlignCenter);
    badge->setFixedSize(numberSide, numberSide);
    badge->setStyleSheet(QStringLiteral("background: %1; border-radius: %2px;")
                             .arg(toQColor(brandBlueWash()).name())
                             .arg(numberSide / 2));
    row->addWidget(badge, 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(6);
    texts->addWidget(title);
    texts->addWidget(detail);
    row->addLayout(texts, 1);
    return step;
}

QWidget *PracticeStep::makePracticeCard() {
    auto *card = new MacCard;
    card->setObjectName(QStringLiteral("practiceCard"));
    QVBoxLayout *column = card->contentLayout();
    column->setSpacing(16);
    const QColor slate = toQColor(brandSlate());
    column->addWidget(label("practiceCardTitle", QStringLiteral("Your practice space"), 18, QFont::DemiBold,
                            toQColor(brandInk())));
    column->addWidget(
        label("examplePrompt",
              QStringLiteral("Try saying: \"Write a friendly message to Tovi saying I'll be there "
                             "tomorrow.\""),
              13, QFont::Normal, slate));

    auto *field = new QWidget;
    field->setObjectName(QStringLiteral("practiceField"));
    field->setFixedHeight(fieldHeight);
    field->setAttribute(Qt::WA_StyledBackground);
    field->setStyleSheet(
        QStringLiteral("#practiceField { background: white; border: 1px solid %1; border-radius: 8px; }")
            .arg(toQColor(macBorder()).name(QColor::HexArgb)));
    auto *stack = new QVBoxLayout(field);
    stack->setContentsMargins(1, 1, 1, 1);
    m_editor = new PracticeEditor(m_model->field());
    stack->addWidget(m_editor);
    m_placeholder = label("practicePlaceholder", QStringLiteral("Your words will appear here..."), 16,
                          QFont::Normal, slate);
    m_placeholder->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Laid out on the editor's viewport, where typed text starts, as wide as the text may run.
    auto *overlay = new QVBoxLayout(m_editor->viewport());
    overlay->setContentsMargins(0, 0, 0, 0);
    overlay->addWidget(m_placeholder);
    overlay->addStretch(1);
    column->addWidget(field);

    m_status = label("practiceStatus", {}, 14, QFont::DemiBold, toQColor(brandInk()));
    m_status->setAccessibleName(QStringLiteral("Practice status"));
    column->addWidget(m_status);

    m_clear = new MacActionButton(QStringLiteral("Clear and try again"), false);
    m_clear->setObjectName(QStringLiteral("clearButton"));
    m_clear->setAccessibleName(m_clear->text());
    connect(m_clear, &QPushButton::clicked, m_model, &PracticeStepModel::clearAndTryAgain);
    column->addWidget(m_clear, 0, Qt::AlignLeft);
    return card;
}

void PracticeStep::refreshHotkey() {
    m_pressTitle->setText(m_model->pressTitle());
    m_pressDetail->setText(m_model->pressDetail());
    m_releaseTitle->setText(m_model->releaseTitle());
    delete m_keycap;
    m_keycap = new Keycap(m_model->keycapLabel(), toQColor(brandBlue()));
    m_keycap->setObjectName(QStringLiteral("practiceKeycap"));
    static_cast<QHBoxLayout *>(m_keycapSlot->layout())->insertWidget(0, m_keycap);
}

void PracticeStep::refreshStatus() {
    m_status->setText(m_model->statusText());
    m_status->setAccessibleDescription(m_model->practiceStatus());
    const bool busy = m_model->isBusy();
    m_editor->setEditable(!busy);
    m_clear->setEnabled(!busy);
    m_placeholder->setVisible(m_model->field().text().isEmpty());
}

// SPDX-License-Identifier: MIT
#include "overlay/views/OverlayCardView.h"
#include "overlay/OverlayModel.h"
#include "overlay/OverlayPresentation.h"
#include "overlay/views/BrandFonts.h"
#include "overlay/views/OverlayColors.h"
#include "overlay/views/OverlaySurface.h"
#include "overlay/views/ProcessingSpinner.h"
#include "overlay/views/StopButton.h"
#include "overlay/views/SymbolView.h"
#include "overlay/views/TranscriptEditor.h"
#include "overlay/views/TranscriptLayer.h"
#include "overlay/views/VoiceActivityView.h"
#include "platform/MotionPreference.h"

#include <QEasingCurve>
#include <QGraphicsBlurEffect>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace {

// The card is drawn outerMargin inside the view, leaving room for its shadow; content sits a
// further cardPadding in, 44 px from each view edge.
constexpr int outerMargin = 32;
constexpr int cardPadding = 12;
constexpr double cornerRadius = 24;
// While busy the transcript fades to 22% opacity, and only in the translucent look is the editor
// also blurred.
constexpr double busyOpacity = 0.22;
constexpr double busyBlurRadius = 1.5;
// A busy fade lasts 0.18 s in 12 steps, one every 0.015 s.
constexpr double fadeDuration = 0.18;
constexpr int fadeFrames = 12;

// The standard ease-in-out timing curve.
double easeInOut(double progress) {
    // Built once and reused by every fade frame.
    static const QEasingCurve curve = [] {
        QEasingCurve result(QEasingCurve::BezierSpline);
        result.addCubicBezierSegment(QPointF(0.42, 0), QPointF(0.58, 1), QPointF(1, 1));
        return result;
    }();
    return curve.valueForProgress(progress);
}

// Plain text, so transcript or message text is never read as rich text.
QLabel *label(const QString &objectName, qreal pixelSize, QFont::Weight weight, const QColor &color) {
    auto *result = new QLabel;
    result->setObjectName(objectName);
    result->setTextFormat(Qt::PlainText);
    result->setFont(systemFont(pixelSize, weight));
    QPalette colors = result->palette();
    colors.setColor(QPalette::WindowText, color);
    result->setPalette(colors);
    return result;
}

} // namespace

OverlayCardView::OverlayCardView(OverlayModel &model, Clock &clock, const MotionPreference &motion,
                                 QWidget *parent)
    : QWidget(parent)
    , m_model(model)
    , m_clock(clock)
    , m_motion(motion) {
    setObjectName(QStringLiteral("overlayCard"));
    auto *column = new QVBoxLayout(this);
    const int inset = outerMargin + cardPadding;
    column->setContentsMargins(inset, inset, inset, inset);
    column->setSpacing(6);
    // The transcript area takes all the stretch, so the top row and footer keep their natural
    // heights.
    column->addWidget(makeTopRow(clock, motion));
    column->addWidget(makeTranscriptArea(clock), 1);
    column->addWidget(makeFooter());
    // Starts with no busy look: transcript at full opacity, processing layer hidden.
    applyBusyAmount(0);

    // Any of the four model signals rebuilds the whole card from a fresh presentation.
    for (auto signal : {&OverlayModel::stateChanged, &OverlayModel::textChanged, &OverlayModel::modeChanged,
                        &OverlayModel::isEditingChanged})
        connect(&m_model, signal, this, &OverlayCardView::refresh);
    refresh();
}

OverlayCardView::~OverlayCardView() {
    // A pending fade frame captures this, so it is cancelled before the view goes away.
    m_nextFadeFrame.cancel();
}

QWidget *OverlayCardView::makeTopRow(Clock &clock, const MotionPreference &motion) {
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    m_meter = new VoiceActivityView(m_model.audio(), clock, motion);
    m_meter->setFixedSize(150, 38);
    m_title = label(QStringLiteral("overlayTitle"), 12, QFont::Medium, overlaySecondaryTextColor());
    m_title->setWordWrap(true);
    m_title->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_title->setMaximumHeight(2 * m_title->fontMetrics().lineSpacing());
    m_stop = new StopButton;
    // The stop button changes nothing itself; it only calls the model's onClose when one is set.
    connect(m_stop, &QAbstractButton::clicked, this, [this] {
        if (m_model.onClose)
            m_model.onClose();
    });
    layout->addWidget(m_meter);
    layout->addStretch(1);
    layout->addWidget(m_title);
    layout->addWidget(m_stop);
    return row;
}

QWidget *OverlayCardView::makeTranscriptArea(Clock &clock) {
    auto *area = new QWidget;
    // The card has a fixed size: the transcript takes what is left, however little.
    area->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Ignored);
    auto *layers = new QStackedLayout(area);
    // StackAll shows the layers at once, one above the other, instead of one page at a time.
    layers->setStackingMode(QStackedLayout::StackAll);

    m_transcriptLayer = new TranscriptLayer;
    auto *transcript = new QStackedLayout(m_transcriptLayer);
    transcript->setStackingMode(QStackedLayout::StackAll);
    m_placeholder =
        label(QStringLiteral("overlayPlaceholder"), 15, QFont::Normal, overlaySecondaryTextColor());
    m_placeholder->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_placeholder->setContentsMargins(5, 4, 0, 0);
    // Clicks on the placeholder pass through to the editor beneath it.
    m_placeholder->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_editor = new TranscriptEditor;
    m_editor->onBegin = [this] { m_model.setEditing(true); };
    // The model's text is updated before the owner's onEdit sees it; textChanged then refreshes
    // the card, and the editor is handed that same text back.
    m_editor->onEdit = [this](const QString &text) {
        m_model.setText(text);
        if (m_model.onEdit)
            m_model.onEdit(text);
    };
    transcript->addWidget(m_editor);
    transcript->addWidget(m_placeholder);
    m_placeholder->raise();
    // Dimming covers the whole transcript layer while the blur sits on the editor alone, since a
    // widget holds only one graphics effect.
    m_dimming = new QGraphicsOpacityEffect(m_transcriptLayer);
    m_dimming->setOpacity(1);
    m_transcriptLayer->setGraphicsEffect(m_dimming);
    m_blur = new QGraphicsBlurEffect(m_editor);
    m_blur->setBlurRadius(busyBlurRadius);
    m_blur->setEnabled(false);
    m_editor->setGraphicsEffect(m_blur);

    m_processingLayer = new QWidget;
    m_processingLayer->setObjectName(QStringLiteral("processingLayer"));
    // Only drawn over the transcript; it never takes a click, not even while it fades out.
    m_processingLayer->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_processingFade = new QGraphicsOpacityEffect(m_processingLayer);
    m_processingLayer->setGraphicsEffect(m_processingFade);
    auto *processing = new QVBoxLayout(m_processingLayer);
    processing->setSpacing(4);
    processing->addStretch(1);
    m_spinner = new ProcessingSpinner(clock);
    processing->addWidget(m_spinner, 0, Qt::AlignHCenter);
    m_processingLabel =
        label(QStringLiteral("processingLabel"), 13, QFont::DemiBold, overlayPrimaryTextColor());
    m_processingLabel->setAlignment(Qt::AlignHCenter);
    processing->addWidget(m_processingLabel);
    processing->addStretch(1);

    layers->addWidget(m_transcriptLayer);
    layers->addWidget(m_processingLayer);
    m_processingLayer->raise();
    return area;
}

QWidget *OverlayCardView::makeFooter() {
    m_footer = new QWidget;
    m_footer->setObjectName(QStringLiteral("overlayFooter"));
    m_footer->setMinimumHeight(24);
    // Retaining size when hidden keeps the footer's row reserved, so the transcript does not grow
    // when a message hides the footer.
    QSizePolicy keepSpace = m_footer->sizePolicy();
    keepSpace.setRetainSizeWhenHidden(true);
    m_footer->setSizePolicy(keepSpace);
    auto *row = new QHBoxLayout(m_footer);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    m_badge = new SymbolView(QStringLiteral("waveform"), 11, overlaySecondaryTextColor());
    m_badge->setObjectName(QStringLiteral("modeBadge"));
    m_hint = label(QStringLiteral("overlayHint"), 11, QFont::Normal, overlaySecondaryTextColor());
    m_done = new QPushButton(QStringLiteral("Done"));
    m_done->setObjectName(QStringLiteral("doneButton"));
    m_done->setAccessibleName(QStringLiteral("Done"));
    m_done->setFont(systemFont(11, QFont::Medium));
    // Filled with the accent colour, and drawn darker by a factor of 115 while pressed.
    m_done->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: none;"
                                         " border-radius: 5px; padding: 3px 10px; }"
                                         "QPushButton:pressed { background: %2; }")
                              .arg(overlayAccentColor().name(), overlayAccentColor().darker(115).name()));
    connect(m_done, &QPushButton::clicked, this, [this] {
        // Editing ends before onFinishEditing runs, so the callback already sees the model out of
        // editing.
        m_model.setEditing(false);
        if (m_model.onFinishEditing)
            m_model.onFinishEditing();
    });
    row->addWidget(m_badge);
    row->addWidget(m_hint);
    row->addStretch(1);
    row->addWidget(m_done);
    return m_footer;
}

void OverlayCardView::setFocusRequest(std::function<void()> request) {
    m_editor->onFocusRequest = std::move(request);
}

void OverlayCardView::setTranslucent(bool translucent) {
    m_translucent = translucent;
    refresh();
}

void OverlayCardView::refresh() {
    // Every widget is set from one presentation, so the order in which model values changed does
    // not matter.
    const OverlayPresentation p = OverlayPresentation::of(m_model);
    m_meter->setActive(p.listening);
    m_title->setText(p.title);
    m_stop->setVisible(p.showsStopButton);

    m_placeholder->setText(p.placeholder);
    m_placeholder->setVisible(!p.placeholder.isEmpty());
    // The editor receives the whole model text and the editable flag on every refresh, even when
    // only the title changed.
    m_editor->applyTranscriptDiff(m_model.text(), p.editable);
    setBusy(p.busy);
    // Blur only in the translucent look; the opaque card relies on dimming alone.
    m_blur->setEnabled(p.busy && m_translucent);
    // While busy, clicks pass through the transcript and its editor and the transcript is hidden
    // from assistive technology, so nothing behind the spinner can be edited or read out.
    m_transcriptLayer->setAttribute(Qt::WA_TransparentForMouseEvents, p.busy);
    m_transcriptLayer->setHiddenFromAccessibility(p.busy);
    m_editor->setAttribute(Qt::WA_TransparentForMouseEvents, p.busy);
    m_processingLabel->setText(p.processingLabel);
    m_processingLayer->setAccessibleName(p.processingLabel);

    m_footer->setVisible(p.footerVisible);
    m_badge->setVisible(p.showsModeBadge);
    m_badge->setSymbol(p.modeBadgeSymbol);
    m_badge->setToolTip(p.modeBadgeHelp);
    m_badge->setAccessibleName(p.modeBadgeHelp);
    m_hint->setText(p.hint);
    m_done->setVisible(p.showsDone);
}

void OverlayCardView::setBusy(bool busy) {
    // The same value again does nothing, so a refresh does not restart a running fade.
    if (busy == m_busy)
        return;
    m_busy = busy;
    m_nextFadeFrame.cancel();
    // A card off screen has nothing to animate; under reduced motion the look switches at once.
    if (m_motion.reduceMotion() || !isVisible()) {
        applyBusyAmount(busy ? 1.0 : 0.0);
        return;
    }
    // A fade starts from the current amount, so a reversal mid-fade carries on from where the look
    // is: busy turned off at 0.6 fades from 0.6 to 0.
    m_fadeFrom = m_busyAmount;
    m_fadeStart = m_clock.now();
    fadeFrame(0);
}

void OverlayCardView::fadeFrame(int frame) {
    const double target = m_busy ? 1.0 : 0.0;
    // Progress runs 0 to 1 over frames 0 to 12; at frame 6 of a fade from 0, the symmetric curve
    // gives 0.5, so the amount is 0.5.
    const double progress = double(frame) / fadeFrames;
    applyBusyAmount(m_fadeFrom + (target - m_fadeFrom) * easeInOut(progress));
    // The last frame lands exactly on the target and schedules nothing more.
    if (frame == fadeFrames)
        return;
    // Frames fall on a fixed grid from the start, so that late frames do not stretch the fade.
    const double due = m_fadeStart + fadeDuration * (frame + 1) / fadeFrames;
    // The delay is measured to the grid time: after frame 3 the next is due 0.06 s after the
    // start, and the delay goes negative when a frame runs late.
    m_nextFadeFrame = m_clock.postAfter(due - m_clock.now(), [this, frame] { fadeFrame(frame + 1); });
}

void OverlayCardView::applyBusyAmount(double amount) {
    m_busyAmount = amount;
    // Transcript opacity falls linearly from 1 at amount 0 to 0.22 at amount 1; at 0.5 it is 0.61.
    m_dimming->setOpacity(1.0 - (1.0 - busyOpacity) * amount);
    m_processingFade->setOpacity(amount);
    // The processing layer is hidden only at exactly 0, so it stays shown through every part of a
    // fade.
    m_processingLayer->setVisible(amount > 0);
}

QRect OverlayCardView::cardRect(const QRect &bounds) {
    return bounds.adjusted(outerMargin, outerMargin, -outerMargin, -outerMargin);
}

void OverlayCardView::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF card(cardRect(rect()));
    if (m_translucent) {
        // A soft shadow below the card (black at 0.14, 8 down), drawn as fading rings.
        for (int ring = 0; ring < 8; ++ring) {
            QPainterPath shadow;
            // Each ring grows by 2.75 px and gets weaker: ring 0 has alpha int(5.04) = 5, ring 4
            // has 2, ring 7 has 0; the overlaps build up towards the card.
            const qreal grow = 22.0 * ring / 8;
            shadow.addRoundedRect(card.translated(0, 8).adjusted(-grow, -grow, grow, grow),
                                  cornerRadius + grow, cornerRadius + grow);
            painter.fillPath(shadow, QColor(0, 0, 0, int(36 * 0.14 * (8 - ring) / 8)));
        }
    }
    QPainterPath shape;
    shape.addRoundedRect(card, cornerRadius, cornerRadius);
    paintOverlaySurface(painter, shape, m_translucent);

    // A white rim fading from 60% alpha at the top left to about 6% at the bottom right.
    QLinearGradient highlight(card.topLeft(), card.bottomRight());
    highlight.setColorAt(0, QColor(255, 255, 255, 153));
    highlight.setColorAt(1, QColor(255, 255, 255, 15));
    painter.setPen(QPen(QBrush(highlight), 0.75));
    painter.drawRoundedRect(card.adjusted(0.375, 0.375, -0.375, -0.375), cornerRadius, cornerRadius);
    QColor hairline = overlayPrimaryTextColor();
    hairline.setAlphaF(0.1f);
    painter.setPen(QPen(hairline, 0.5));
    painter.drawRoundedRect(card.adjusted(0.25, 0.25, -0.25, -0.25), cornerRadius, cornerRadius);
}

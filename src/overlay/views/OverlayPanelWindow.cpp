// SPDX-License-Identifier: MIT
#include "OverlayPanelWindow.h"
#include "FloatingWindows.h"
#include "ModeNoticeView.h"
#include "OverlayCardView.h"
#include "OverlayColors.h"
#include "OverlayModel.h"
#include "OverlayPresentation.h"
#include "TranscriptEditor.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEvent>
#include <QGuiApplication>
#include <QLayout>
#include <QPainterPath>
#include <QScreen>
#include <QStackedLayout>
#include <QWindow>

namespace {

// How long a flushed presentation waits for the window system to show the window.
constexpr int exposeWaitMs = 100;

} // namespace

OverlayPanelWindow::OverlayPanelWindow(OverlayModel &model, Clock &clock, const MotionPreference &motion,
                                       FloatingWindows &floating, QWidget *parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                          Qt::WindowDoesNotAcceptFocus | Qt::NoDropShadowWindowHint)
    , m_model(model)
    , m_floating(floating)
    , m_views(new QStackedLayout(this))
    , m_card(new OverlayCardView(model, clock, motion))
    , m_notice(new ModeNoticeView) {
    setObjectName(QStringLiteral("overlayPanel"));
    setWindowTitle(QStringLiteral("Quillora"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TranslucentBackground);
    // Always the light look, whatever the desktop's theme.
    setPalette(overlayPalette());
    m_views->addWidget(m_card);
    m_views->addWidget(m_notice);
    m_card->setFocusRequest([this] { acceptFocus(); });
    setFixedSize(464, 220);
    connect(&m_model, &OverlayModel::stateChanged, this, &OverlayPanelWindow::showState);
    showState();
    // The native window exists from now on, so that its flags can change without recreating it.
    winId();
}

void OverlayPanelWindow::showState() {
    const bool notice = m_model.state().kind == OverlayState::Kind::modeChanged;
    m_notice->setText(OverlayPresentation::of(m_model).noticeText);
    m_views->setCurrentWidget(notice ? static_cast<QWidget *>(m_notice) : m_card);
    updateSurface();
}

void OverlayPanelWindow::layoutContent() {
    ensurePolished();
    layout()->activate();
    m_card->layout()->activate();
}

void OverlayPanelWindow::setClickThrough(bool clickThrough) {
    windowHandle()->setFlag(Qt::WindowTransparentForInput, clickThrough);
}

void OverlayPanelWindow::setContentSize(const QSize &size) {
    setFixedSize(size);
    updateSurface();
}

std::optional<QRect> OverlayPanelWindow::availableScreenArea() const {
    const QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen)
        return std::nullopt;
    return screen->availableGeometry();
}

void OverlayPanelWindow::moveTo(const QPoint &topLeft) {
    move(topLeft);
}

void OverlayPanelWindow::updateSurface() {
    m_card->setTranslucent(m_translucent);
    m_notice->setTranslucent(m_translucent);
    if (m_translucent) {
        clearMask();
        return;
    }
    // Without a compositor the window cannot be see-through: cut it to the card's shape instead.
    const bool notice = m_views->currentWidget() == m_notice;
    const QRect shape = notice ? m_notice->capsuleRect() : m_card->cardRect();
    const qreal radius = notice ? shape.height() / 2.0 : 24.0;
    QPainterPath path;
    path.addRoundedRect(QRectF(shape), radius, radius);
    setMask(QRegion(path.toFillPolygon().toPolygon()));
}

void OverlayPanelWindow::orderFront(bool flush) {
    m_translucent = m_floating.isCompositing();
    updateSurface();
    if (!QWidget::isVisible()) {
        setAcceptsFocus(false);
        m_floating.makeFloating(winId());
        show();
    }
    raise();
    if (flush)
        waitUntilExposed();
}

void OverlayPanelWindow::waitUntilExposed() {
    const QDeadlineTimer deadline(exposeWaitMs);
    // Only window-system and posted events: no input and no other socket is read meanwhile.
    while (!windowHandle()->isExposed() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents |
                                            QEventLoop::ExcludeSocketNotifiers |
                                            QEventLoop::WaitForMoreEvents,
                                        int(std::max<qint64>(1, deadline.remainingTime())));
    repaint();
}

void OverlayPanelWindow::orderOut() {
    const bool hadFocus = isActiveWindow();
    hide();
    setAcceptsFocus(false);
    if (hadFocus)
        m_floating.activate(m_previousActiveWindow);
    m_previousActiveWindow = 0;
}

void OverlayPanelWindow::clearFocusedView() {
    if (QWidget *focused = focusWidget())
        focused->clearFocus();
}

void OverlayPanelWindow::clearLiveText() {
    m_card->editor().clearLiveText();
}

void OverlayPanelWindow::acceptFocus() {
    if (isActiveWindow())
        return;
    m_previousActiveWindow = m_floating.activeWindow();
    setAcceptsFocus(true);
    m_floating.activate(winId());
    activateWindow();
}

void OverlayPanelWindow::setAcceptsFocus(bool accepts) {
    windowHandle()->setFlag(Qt::WindowDoesNotAcceptFocus, !accepts);
}

void OverlayPanelWindow::changeEvent(QEvent *event) {
    QWidget::changeEvent(event);
    // Focus taken away by the user (a click elsewhere): back to a window that never takes it.
    if (event->type() == QEvent::ActivationChange && !isActiveWindow())
        setAcceptsFocus(false);
}

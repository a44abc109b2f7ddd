// SPDX-License-Identifier: MIT
#include "overlay/views/OverlayPanelWindow.h"
#include "overlay/OverlayModel.h"
#include "overlay/OverlayPresentation.h"
#include "overlay/views/ModeNoticeView.h"
#include "overlay/views/OverlayCardView.h"
#include "overlay/views/OverlayColors.h"
#include "overlay/views/TranscriptEditor.h"
#include "platform/FloatingWindows.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEvent>
#include <QGuiApplication>
#include <QPainterPath>
#include <QScreen>
#include <QVBoxLayout>
#include <QWindow>
#include <algorithm>

namespace {

// How long a flushed presentation waits for the window system to show the window.
constexpr int exposeWaitMs = 100;

QRegion roundedRegion(const QRect &shape, qreal radius) {
    QPainterPath path;
    path.addRoundedRect(QRectF(shape), radius, radius);
    return QRegion(path.toFillPolygon().toPolygon());
}

// Qt keeps each screen's top left corner in the desktop's pixels and scales only its size.
const QScreen *screenAtDesktopPixel(const QPoint &point) {
    const QList<QScreen *> screens = QGuiApplication::screens();
    const auto found = std::find_if(screens.cbegin(), screens.cend(), [&point](const QScreen *screen) {
        const QRect logical = screen->geometry();
        return QRect(logical.topLeft(), logical.size() * screen->devicePixelRatio()).contains(point);
    });
    return found == screens.cend() ? nullptr : *found;
}

} // namespace

OverlayPanelWindow::OverlayPanelWindow(OverlayModel &model, Clock &clock, const MotionPreference &motion,
                                       FloatingWindows &floating, QWidget *parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                          Qt::WindowDoesNotAcceptFocus | Qt::NoDropShadowWindowHint)
    , m_model(model)
    , m_floating(floating)
    , m_card(new OverlayCardView(model, clock, motion))
    , m_notice(std::make_unique<ModeNoticeView>()) {
    setObjectName(QStringLiteral("overlayPanel"));
    setWindowTitle(QStringLiteral("Quillora"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TranslucentBackground);
    // Always the light look, whatever the desktop's theme.
    setPalette(overlayPalette());
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_card);
    m_card->setFocusRequest([this] { acceptFocus(); });
    setFixedSize(m_frame.size());

    m_notice->setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                             Qt::X11BypassWindowManagerHint | Qt::WindowDoesNotAcceptFocus |
                             Qt::WindowTransparentForInput | Qt::NoDropShadowWindowHint);
    m_notice->setAttribute(Qt::WA_ShowWithoutActivating);
    m_notice->setAttribute(Qt::WA_TranslucentBackground);
    m_notice->setPalette(overlayPalette());
    m_notice->setFixedSize(328, 116);

    connect(&m_model, &OverlayModel::stateChanged, this, &OverlayPanelWindow::showState);
    showState();
    // The native windows exist from now on, so that their flags can change without recreating them.
    winId();
    m_notice->winId();
}

OverlayPanelWindow::~OverlayPanelWindow() = default;

bool OverlayPanelWindow::showsNotice() const {
    return m_model.state().kind == OverlayState::Kind::modeChanged;
}

QWidget &OverlayPanelWindow::currentWindow() {
    return showsNotice() ? static_cast<QWidget &>(*m_notice) : *this;
}

void OverlayPanelWindow::showState() {
    m_notice->setText(OverlayPresentation::of(m_model).noticeText);
}

void OverlayPanelWindow::layoutContent() {
    ensurePolished();
    layout()->activate();
    m_card->layout()->activate();
}

void OverlayPanelWindow::setClickThrough(bool clickThrough) {
    // Only the notice lets clicks through, and it is a window that always does; the card always
    // takes them. Nothing to switch.
    Q_UNUSED(clickThrough);
}

void OverlayPanelWindow::setContentSize(const QSize &size) {
    m_frame.setSize(size);
    currentWindow().setFixedSize(size);
}

// The screen where the user works (of the focused window, else of the pointer), else the primary one.
std::optional<QRect> OverlayPanelWindow::availableScreenArea() const {
    const std::optional<QPoint> focus = m_floating.focusPoint();
    const QScreen *screen = focus ? screenAtDesktopPixel(*focus) : nullptr;
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return std::nullopt;
    return screen->availableGeometry();
}

void OverlayPanelWindow::moveTo(const QPoint &topLeft) {
    m_frame.moveTopLeft(topLeft);
    currentWindow().move(topLeft);
}

bool OverlayPanelWindow::isVisible() const {
    return QWidget::isVisible() || m_notice->isVisible();
}

void OverlayPanelWindow::updateSurface() {
    m_card->setTranslucent(m_translucent);
    m_notice->setTranslucent(m_translucent);
    if (m_translucent) {
        clearMask();
        m_notice->clearMask();
        return;
    }
    // Without a compositor a window cannot be see-through: cut it to the card's shape instead. From
    // the windows' own sizes, which their views follow only at the next layout.
    setMask(roundedRegion(OverlayCardView::cardRect(QRect(QPoint(), size())), 24));
    const QRect capsule = ModeNoticeView::capsuleRect(QRect(QPoint(), m_notice->size()));
    m_notice->setMask(roundedRegion(capsule, capsule.height() / 2.0));
}

void OverlayPanelWindow::orderFront(bool flush) {
    m_translucent = m_floating.isCompositing();
    updateSurface();
    QWidget &window = currentWindow();
    if (showsNotice())
        hideCard();
    else
        m_notice->hide();
    window.setGeometry(m_frame);
    if (!window.isVisible()) {
        if (&window == this) {
            setAcceptsFocus(false);
            m_floating.makeFloating(winId());
        }
        window.show();
    }
    window.raise();
    if (flush)
        waitUntilExposed(window);
}

void OverlayPanelWindow::waitUntilExposed(QWidget &window) {
    const QDeadlineTimer deadline(exposeWaitMs);
    // Only window-system and posted events: no input and no other socket is read meanwhile.
    while (!window.windowHandle()->isExposed() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents |
                                            QEventLoop::ExcludeSocketNotifiers |
                                            QEventLoop::WaitForMoreEvents,
                                        int(std::max<qint64>(1, deadline.remainingTime())));
    // The exposure painted and flushed the whole window; only what changed since (a window that was
    // already on screen) is painted now. A full repaint here would paint every frame twice.
    QCoreApplication::sendPostedEvents(&window, QEvent::UpdateRequest);
}

void OverlayPanelWindow::hideCard() {
    const bool hadFocus = isActiveWindow();
    hide();
    setAcceptsFocus(false);
    if (hadFocus)
        m_floating.activate(m_previousActiveWindow);
    m_previousActiveWindow = 0;
}

void OverlayPanelWindow::orderOut() {
    hideCard();
    m_notice->hide();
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

// SPDX-License-Identifier: MIT
#include "overlay/OverlayController.h"
#include "diagnostics/DiagnosticsLog.h"
#include "overlay/OverlayPanel.h"
#include "platform/Clock.h"

#include <QPointer>
#include <cmath>

// Drives the overlay panel from the shared model. The injected factory builds the panel once,
// either lazily or ahead of time in prepareOverlay. Each show method sets the model's state,
// clears the card's text and audio level, and calls presentOverlay, which sizes the panel for the
// state, centres it near the bottom of the screen area and brings it forward. Each presentation
// gets a new ID, and a delayed hide acts only while that ID is unchanged, so an older timer never
// hides a newer state.
OverlayController::OverlayController(OverlayModel &model, Clock &clock, DiagnosticsLog &diagnostics,
                                     PanelFactory makePanel, QObject *parent)
    : QObject(parent)
    , m_model(model)
    , m_clock(clock)
    , m_diagnostics(diagnostics)
    , m_makePanel(std::move(makePanel)) {}

OverlayController::~OverlayController() = default;

void OverlayController::resetCard() {
    m_model.setText(QString());
    m_model.audio().setLevel(0);
}

void OverlayController::prepareOverlay() {
    // An existing panel means nothing is prepared and nothing is logged.
    if (m_panel)
        return;
    const double start = m_clock.now();
    m_model.setState(OverlayState::of(OverlayState::Kind::preparing));
    makeOverlayPanel().layoutContent();
    const auto elapsedMs = qint64(std::floor((m_clock.now() - start) * 1000.0));
    m_diagnostics.logPasteDiagnostic(QStringLiteral("overlay_prepared"), std::nullopt,
                                     {{QStringLiteral("elapsed_ms"), QString::number(elapsedMs)}});
}

void OverlayController::showPreparing(DictationMode mode) {
    endOverlayEditing();
    m_model.setMode(mode);
    m_model.setEditing(false);
    m_model.setState(OverlayState::of(OverlayState::Kind::preparing));
    resetCard();
    // Only this path passes flush as true; live text is cleared only when a panel already exists.
    if (m_panel)
        m_panel->clearLiveText();
    presentOverlay(true);
}

void OverlayController::showListening(DictationMode mode, bool prompt) {
    m_model.setMode(mode);
    m_model.setState(
        OverlayState::of(prompt ? OverlayState::Kind::promptListening : OverlayState::Kind::listening));
    resetCard();
    presentOverlay(false);
}

void OverlayController::showOverlayMessage(const QString &text) {
    m_model.setState(OverlayState::messageState(text));
    resetCard();
    presentOverlay(false);
    hideOverlayAfter(messageDuration);
}

void OverlayController::showModeChanged(bool screenAware) {
    endOverlayEditing();
    m_model.setState(OverlayState::modeChanged(screenAware));
    resetCard();
    presentOverlay(false);
    hideOverlayAfter(noticeDuration);
}

void OverlayController::hideOverlay() {
    m_model.setEditing(false);
    // Editing is switched off even before any panel exists.
    if (!m_panel)
        return;
    m_panel->clearFocusedView();
    m_panel->orderOut();
}

void OverlayController::endOverlayEditing() {
    m_model.setEditing(false);
    if (!m_panel)
        return;
    m_panel->clearFocusedView();
    if (!m_panel->isKeyWindow())
        return;
    // Out and in again: the panel gives the focus back while the card stays on screen.
    const bool wasVisible = m_panel->isVisible();
    m_panel->orderOut();
    if (wasVisible)
        m_panel->orderFront(false);
}

void OverlayController::presentOverlay(bool flush) {
    m_presentationID = QUuid::createUuid();
    OverlayPanel &panel = makeOverlayPanel();
    const bool notice = m_model.state().kind == OverlayState::Kind::modeChanged;
    // A mode-change notice ignores clicks and uses the smaller size; every other state gets the
    // card size.
    panel.setClickThrough(notice);
    panel.setContentSize(notice ? noticeSize : cardSize);
    // Without an available area the panel keeps its position. Example: an area at y 25, sized 1440
    // by 875, places the 464 by 220 card at x 488, y 592.
    if (const std::optional<QRect> area = panel.availableScreenArea()) {
        const QSize size = panel.contentSize();
        panel.moveTo(QPoint(area->x() + area->width() / 2 - size.width() / 2,
                            area->y() + area->height() - bottomDistance - size.height()));
    }
    panel.orderFront(flush);
}

void OverlayController::hideOverlayAfter(double seconds) {
    const QUuid presentation = m_presentationID;
    QPointer<OverlayController> self(this);
    // QPointer skips the hide if the controller was destroyed before the delay ran out.
    m_clock.postAfter(seconds, [self, presentation] {
        if (self && self->m_presentationID == presentation)
            self->hideOverlay();
    });
}

OverlayPanel &OverlayController::makeOverlayPanel() {
    if (!m_panel)
        m_panel = m_makePanel(m_model);
    return *m_panel;
}

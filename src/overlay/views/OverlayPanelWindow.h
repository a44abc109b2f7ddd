// SPDX-License-Identifier: MIT
#pragma once

#include "OverlayPanel.h"

#include <QWidget>

class Clock;
class FloatingWindows;
class ModeNoticeView;
class MotionPreference;
class OverlayCardView;
class OverlayModel;
class QStackedLayout;

// The overlay's floating tool window: frameless, above other windows on every desktop, shown
// without activation and without taking the keyboard, until the user clicks into the transcript.
// It shows the mode notice for `modeChanged` and the full card for every other state.
class OverlayPanelWindow final : public QWidget, public OverlayPanel {
    Q_OBJECT

public:
    OverlayPanelWindow(OverlayModel &model, Clock &clock, const MotionPreference &motion,
                       FloatingWindows &floating, QWidget *parent = nullptr);

    OverlayCardView &card() { return *m_card; }
    ModeNoticeView &notice() { return *m_notice; }
    bool isTranslucent() const { return m_translucent; }

    void layoutContent() override;
    void setClickThrough(bool clickThrough) override;
    void setContentSize(const QSize &size) override;
    QSize contentSize() const override { return size(); }
    std::optional<QRect> availableScreenArea() const override;
    void moveTo(const QPoint &topLeft) override;
    void orderFront(bool flush) override;
    void orderOut() override;
    bool isVisible() const override { return QWidget::isVisible(); }
    bool isKeyWindow() const override { return isActiveWindow(); }
    void clearFocusedView() override;
    void clearLiveText() override;

protected:
    void changeEvent(QEvent *event) override;

private:
    void showState();
    // The user clicked into the transcript: take the keyboard, remembering who had it.
    void acceptFocus();
    void setAcceptsFocus(bool accepts);
    void updateSurface();
    void waitUntilExposed();

    OverlayModel &m_model;
    FloatingWindows &m_floating;
    QStackedLayout *m_views;
    OverlayCardView *m_card;
    ModeNoticeView *m_notice;
    bool m_translucent = false;
    quint64 m_previousActiveWindow = 0;
};

// SPDX-License-Identifier: MIT
#pragma once

#include "overlay/OverlayPanel.h"

#include <QWidget>
#include <memory>

class Clock;
class FloatingWindows;
class ModeNoticeView;
class MotionPreference;
class OverlayCardView;
class OverlayModel;

// The overlay's floating tool window: frameless, above other windows on every desktop, shown
// without activation and without taking the keyboard, until the user clicks into the transcript.
// It shows the full card for every state but `modeChanged`; the mode notice is a window of its own
// that the window manager does not manage, since a managed window's frame would catch the clicks
// that the notice lets through.
class OverlayPanelWindow final : public QWidget, public OverlayPanel {
    Q_OBJECT

public:
    OverlayPanelWindow(OverlayModel &model, Clock &clock, const MotionPreference &motion,
                       FloatingWindows &floating, QWidget *parent = nullptr);
    ~OverlayPanelWindow() override;

    OverlayCardView &card() { return *m_card; }
    ModeNoticeView &notice() { return *m_notice; }

    void layoutContent() override;
    void setClickThrough(bool clickThrough) override;
    void setContentSize(const QSize &size) override;
    QSize contentSize() const override { return m_frame.size(); }
    std::optional<QRect> availableScreenArea() const override;
    void moveTo(const QPoint &topLeft) override;
    void orderFront(bool flush) override;
    void orderOut() override;
    bool isVisible() const override;
    bool isKeyWindow() const override { return isActiveWindow(); }
    void clearFocusedView() override;
    void clearLiveText() override;

protected:
    void changeEvent(QEvent *event) override;

private:
    bool showsNotice() const;
    QWidget &currentWindow();
    void showState();
    // The user clicked into the transcript: take the keyboard, remembering who had it.
    void acceptFocus();
    void setAcceptsFocus(bool accepts);
    void updateSurface();
    void waitUntilExposed(QWidget &window);
    void hideCard();

    OverlayModel &m_model;
    FloatingWindows &m_floating;
    OverlayCardView *m_card;
    std::unique_ptr<ModeNoticeView> m_notice;
    QRect m_frame{0, 0, 464, 220};
    bool m_translucent = false;
    quint64 m_previousActiveWindow = 0;
};

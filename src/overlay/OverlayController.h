// SPDX-License-Identifier: MIT
#pragma once

#include "overlay/OverlayModel.h"

#include <QObject>
#include <QSize>
#include <QUuid>
#include <functional>
#include <memory>

class Clock;
class DiagnosticsLog;
class OverlayPanel;

// Owns the recording overlay's panel: builds it ahead of time, sizes and places it for each state,
// shows and hides it, and hides transient states after their delay. Main thread only.
class OverlayController final : public QObject {
    Q_OBJECT

public:
    using PanelFactory = std::function<std::unique_ptr<OverlayPanel>(OverlayModel &)>;
    using DictationMode = SharedConfig::DictationMode;

    static constexpr QSize cardSize{464, 220};
    static constexpr QSize noticeSize{328, 116};
    // The card's bottom edge sits this far above the bottom of the available area.
    static constexpr int bottomDistance = 88;
    static constexpr double messageDuration = 2.2;
    static constexpr double noticeDuration = 1.0;

    OverlayController(OverlayModel &model, Clock &clock, DiagnosticsLog &diagnostics, PanelFactory makePanel,
                      QObject *parent = nullptr);
    ~OverlayController() override;
    Q_DISABLE_COPY_MOVE(OverlayController)

    OverlayModel &model() { return m_model; }

    void prepareOverlay();
    void showPreparing(DictationMode mode);
    void showListening(DictationMode mode, bool prompt);
    void showOverlayMessage(const QString &text);
    void showModeChanged(bool screenAware);
    void hideOverlay();
    void endOverlayEditing();
    void presentOverlay(bool flush);
    void hideOverlayAfter(double seconds);
    OverlayPanel &makeOverlayPanel();

private:
    void resetCard();

    OverlayModel &m_model;
    Clock &m_clock;
    DiagnosticsLog &m_diagnostics;
    PanelFactory m_makePanel;
    std::unique_ptr<OverlayPanel> m_panel;
    QUuid m_presentationID;
};

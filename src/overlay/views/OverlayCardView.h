// SPDX-License-Identifier: MIT
#pragma once

#include "platform/Clock.h"

#include <QWidget>
#include <functional>

class MotionPreference;
class OverlayModel;
class ProcessingSpinner;
class QGraphicsBlurEffect;
class QGraphicsOpacityEffect;
class QLabel;
class QPushButton;
class StopButton;
class SymbolView;
class TranscriptEditor;
class TranscriptLayer;
class VoiceActivityView;

// The full overlay card: the meter, title and stop button; the live transcript with its processing
// layer; the footer with the mode badge, the hint and "Done". It draws the model and calls its callbacks.
class OverlayCardView final : public QWidget {
    Q_OBJECT

public:
    OverlayCardView(OverlayModel &model, Clock &clock, const MotionPreference &motion,
                    QWidget *parent = nullptr);

    // Where the card itself lies inside the empty margin of a view of the given bounds.
    static QRect cardRect(const QRect &bounds);
    void setTranslucent(bool translucent);
    TranscriptEditor &editor() { return *m_editor; }
    // Called when a click into the editor needs the window to take the keyboard.
    void setFocusRequest(std::function<void()> request);
    ~OverlayCardView() override;
    void refresh();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QWidget *makeTopRow(Clock &clock, const MotionPreference &motion);
    QWidget *makeTranscriptArea(Clock &clock);
    QWidget *makeFooter();
    void setBusy(bool busy);
    void fadeFrame(int frame);
    void applyBusyAmount(double amount);

    OverlayModel &m_model;
    Clock &m_clock;
    const MotionPreference &m_motion;
    bool m_busy = false;
    // 0 shows the transcript, 1 the processing layer; in between while the busy look fades.
    double m_busyAmount = 0;
    double m_fadeFrom = 0;
    double m_fadeStart = 0;
    DelayedCall m_nextFadeFrame;
    bool m_translucent = false;
    VoiceActivityView *m_meter = nullptr;
    QLabel *m_title = nullptr;
    StopButton *m_stop = nullptr;
    TranscriptLayer *m_transcriptLayer = nullptr;
    QGraphicsOpacityEffect *m_dimming = nullptr;
    QGraphicsBlurEffect *m_blur = nullptr;
    QLabel *m_placeholder = nullptr;
    TranscriptEditor *m_editor = nullptr;
    QWidget *m_processingLayer = nullptr;
    QGraphicsOpacityEffect *m_processingFade = nullptr;
    ProcessingSpinner *m_spinner = nullptr;
    QLabel *m_processingLabel = nullptr;
    QWidget *m_footer = nullptr;
    SymbolView *m_badge = nullptr;
    QLabel *m_hint = nullptr;
    QPushButton *m_done = nullptr;
};

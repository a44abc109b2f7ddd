// SPDX-License-Identifier: MIT
#pragma once

#include <QWidget>

class Keycap;
class MacActionButton;
class MainWindowEvents;
class PracticeEditor;
class PracticeStepModel;
class QBoxLayout;
class QLabel;

// The last onboarding page: how to dictate, and a practice field in which a real dictation lands.
// Its hooks on the dictation controller exist while it is on screen. It owns its model.
class PracticeStep final : public QWidget {
    Q_OBJECT

public:
    explicit PracticeStep(PracticeStepModel *model, QWidget *parent = nullptr);
    ~PracticeStep() override;
    Q_DISABLE_COPY_MOVE(PracticeStep)

    // Side by side from 800 offered points on, else one above the other; the children stay the same.
    void setWide(bool wide);
    bool isWide() const { return m_wide; }

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QWidget *makeInstructions();
    QWidget *makePracticeCard();
    QWidget *makeNumberedStep(int number, QLabel *title, QLabel *detail);
    void refreshHotkey();
    void refreshStatus();

    PracticeStepModel *m_model;
    MainWindowEvents *m_windows;
    bool m_wide = false;
    QBoxLayout *m_body = nullptr;
    QLabel *m_pressTitle = nullptr;
    QLabel *m_pressDetail = nullptr;
    QLabel *m_releaseTitle = nullptr;
    QWidget *m_keycapSlot = nullptr;
    Keycap *m_keycap = nullptr;
    PracticeEditor *m_editor = nullptr;
    QLabel *m_placeholder = nullptr;
    QLabel *m_status = nullptr;
    MacActionButton *m_clear = nullptr;
};

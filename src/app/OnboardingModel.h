// SPDX-License-Identifier: MIT
#pragma once

#include "app/AppState.h"

#include <QList>
#include <QObject>
#include <QString>

// What the onboarding container shows for the coordinator's step: the step pills, the footer with its
// Back and Continue buttons, and the width of the column. The buttons only ask the coordinator to move.
class OnboardingModel final : public QObject {
    Q_OBJECT
    Q_PROPERTY(AppState::Step step READ step NOTIFY changed)
    Q_PROPERTY(bool footerVisible READ footerVisible NOTIFY changed)
    Q_PROPERTY(bool backVisible READ backVisible NOTIFY changed)
    Q_PROPERTY(QString continueTitle READ continueTitle NOTIFY changed)
    Q_PROPERTY(bool continueEnabled READ continueEnabled NOTIFY changed)
    Q_PROPERTY(bool usesWideLayout READ usesWideLayout NOTIFY changed)
    Q_PROPERTY(bool practiceWide READ practiceWide NOTIFY changed)

public:
    using Step = AppState::Step;

    struct Pill {
        Step step;
        QString title;
        // Counted from 1 along the pills shown.
        int number;
        // The step lies before the current one: a checkmark instead of the number.
        bool passed;
        bool current;

        bool operator==(const Pill &) const = default;
    };

    static constexpr int narrowColumnWidth = 604;
    static constexpr int wideColumnWidth = 984;
    // The practice page lays out side by side from this offered width on.
    static constexpr int widePracticeWidth = 800;

    explicit OnboardingModel(QObject *parent = nullptr);

    static QList<Pill> pills(Step current, bool micGranted, bool accessibilityGranted);
    // The header read as one element, e.g. "✓ Sign in, 2 Language, 3 Try it".
    static QString headerText(const QList<Pill> &pills);

    Step step() const { return m_step; }
    QList<Pill> pills() const { return pills(m_step, m_micGranted, m_accessibilityGranted); }
    bool footerVisible() const;
    bool backVisible() const;
    QString continueTitle() const;
    // The narrowest the Continue button's label may be.
    int continueMinimumLabelWidth() const;
    bool continueEnabled() const;
    bool usesWideLayout() const { return m_step == Step::configure; }
    int columnMaximumWidth() const { return usesWideLayout() ? wideColumnWidth : narrowColumnWidth; }
    bool practiceWide() const { return m_offeredWidth >= widePracticeWidth; }

    void setStep(Step step);
    void setPermissions(bool micGranted, bool accessibilityGranted);
    void setBusy(bool busy);
    void setOfferedWidth(int width);

    void goBack() { emit backRequested(); }
    // "Continue", or "Go to dashboard" on the practice page.
    void continueForward();

signals:
    void changed();
    void backRequested();
    void advanceRequested();
    void finishRequested();

private:
    template <typename T> void update(T &field, T value);

    Step m_step = Step::signIn;
    bool m_micGranted = false;
    bool m_accessibilityGranted = false;
    bool m_busy = false;
    int m_offeredWidth = 0;
};

// SPDX-License-Identifier: MIT
#pragma once

#include "app/OnboardingModel.h"

#include <QWidget>
#include <functional>

class MacActionButton;
class QScrollArea;
class QVBoxLayout;
class StepHeader;

// The onboarding container: the step pills, the page of the current step in a scroll area, and the
// footer with Back and Continue on the pages after sign-in. Pages come from a factory, one per step.
class OnboardingView final : public QWidget {
    Q_OBJECT

public:
    // Builds the page of a step; the practice page reads the offered width from the model.
    using PageFactory = std::function<QWidget *(OnboardingModel::Step step, OnboardingModel &model)>;

    OnboardingView(OnboardingModel &model, PageFactory pages, QWidget *parent = nullptr);
    ~OnboardingView() override;

    QWidget *currentPage() const { return m_page; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *makeFooter();
    void refresh();
    void replacePage();
    // The practice page stays while onboarding is on its last step or past it.
    static OnboardingModel::Step pageStep(OnboardingModel::Step step);

    OnboardingModel &m_model;
    PageFactory m_pages;
    QWidget *m_column;
    QVBoxLayout *m_columnLayout;
    StepHeader *m_header;
    QWidget *m_page = nullptr;
    OnboardingModel::Step m_pageStep = OnboardingModel::Step::signIn;
    QScrollArea *m_scroll;
    QWidget *m_footer;
    QWidget *m_footerRow;
    MacActionButton *m_back;
    MacActionButton *m_continue;
};

// SPDX-License-Identifier: MIT
#pragma once

#include "app/OnboardingModel.h"

#include <QFont>
#include <QWidget>

// The row of step pills above an onboarding page, painted as one element whose accessible name reads
// every pill.
class StepHeader final : public QWidget {
    Q_OBJECT

public:
    explicit StepHeader(QWidget *parent = nullptr);

    void setPills(const QList<OnboardingModel::Pill> &pills);
    const QList<OnboardingModel::Pill> &pills() const { return m_pills; }
    // Where each pill is drawn, in widget coordinates.
    QList<QRectF> pillRects() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    qreal markerWidth(const OnboardingModel::Pill &pill) const;

    QList<OnboardingModel::Pill> m_pills;
    QFont m_font;
};

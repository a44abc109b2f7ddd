// SPDX-License-Identifier: MIT
#pragma once

#include <QWidget>

// The frame of an onboarding page: the brand mark (or the wordmark), the title, the subtitle, then the
// page's content and its footer.
class StepScaffold final : public QWidget {
    Q_OBJECT

public:
    // Takes ownership of `content` and `footer`; either may be null.
    StepScaffold(const QString &title, const QString &subtitle, bool showsLogo, QWidget *content,
                 QWidget *footer = nullptr, QWidget *parent = nullptr);
};

// SPDX-License-Identifier: MIT
#pragma once

#include <QWidget>

class InstallLocationGateModel;
class MacActionButton;
class QLabel;
class QPushButton;

// The page shown instead of everything else while the application runs from a read-only place.
class InstallLocationGate final : public QWidget {
    Q_OBJECT

public:
    explicit InstallLocationGate(InstallLocationGateModel &model, QWidget *parent = nullptr);

private:
    void refresh();

    InstallLocationGateModel &m_model;
    QLabel *m_explanation;
    QWidget *m_error;
    QLabel *m_errorText;
    MacActionButton *m_primary;
};

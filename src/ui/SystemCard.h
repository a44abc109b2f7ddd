// SPDX-License-Identifier: MIT
#pragma once

#include <QWidget>

class DashboardModel;
class MacActionButton;
class QCheckBox;
class QLabel;
class StatusRow;

// The dashboard's card of launch at login, the permissions and the way back into setup.
class SystemCard final : public QWidget {
    Q_OBJECT

public:
    explicit SystemCard(DashboardModel &model, QWidget *parent = nullptr);

private:
    void refresh();

    DashboardModel &m_model;
    QCheckBox *m_launchAtLogin;
    QLabel *m_statusText;
    MacActionButton *m_openLoginItems;
    QWidget *m_permissionRows;
    StatusRow *m_microphone;
    StatusRow *m_accessibility;
};

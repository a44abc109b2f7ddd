// SPDX-License-Identifier: MIT
#pragma once

#include <QList>
#include <QWidget>

class MacActionButton;
class PermissionRow;
class PermissionsStepModel;
class QLabel;
class QVBoxLayout;

// The page that obtains the microphone and Accessibility permissions, inside onboarding or for a
// returning user who lost one. It tells its model when it comes on screen and goes away, so that the
// flags are re-read only while it is shown.
class PermissionsStep final : public QWidget {
    Q_OBJECT

public:
    explicit PermissionsStep(PermissionsStepModel &model, QWidget *parent = nullptr);

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void buildRows(QVBoxLayout *layout);
    QWidget *buildFooter();
    void refresh();

    PermissionsStepModel &m_model;
    QList<PermissionRow *> m_rows;
    MacActionButton *m_continue = nullptr;
    QWidget *m_help = nullptr;
    QLabel *m_accessibilityHelp = nullptr;
};

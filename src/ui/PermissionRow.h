// SPDX-License-Identifier: MIT
#pragma once

#include <QWidget>

class MacActionButton;
class MacIconBadge;
class SymbolView;

// One permission on a card: its symbol, title and detail, and either a tick or the "Grant" button.
// Assistive technology reads the card by the permission's title, with the detail as description.
class PermissionRow final : public QWidget {
    Q_OBJECT

public:
    PermissionRow(const QString &icon, const QString &title, const QString &detail,
                  QWidget *parent = nullptr);

    void setGranted(bool granted);

signals:
    void grantClicked();

private:
    MacIconBadge *m_badge;
    SymbolView *m_granted;
    MacActionButton *m_grant;
};

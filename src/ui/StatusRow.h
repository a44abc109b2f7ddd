// SPDX-License-Identifier: MIT
#pragma once

#include <QWidget>

class QLabel;
class SymbolView;

// One permission and whether it is held.
class StatusRow final : public QWidget {
    Q_OBJECT

public:
    explicit StatusRow(const QString &title, QWidget *parent = nullptr);

    void setGranted(bool granted);
    QString stateText() const;

private:
    SymbolView *m_symbol;
    QLabel *m_state;
};

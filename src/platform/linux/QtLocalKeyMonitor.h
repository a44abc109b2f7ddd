// SPDX-License-Identifier: MIT
#pragma once

#include "LocalKeyMonitor.h"

#include <QObject>
#include <vector>

// An application-wide event filter on this application's own key events. The X server's native key
// code of each event gives the Mac key code; Qt's modifiers give the flags.
class QtLocalKeyMonitor final : public QObject, public LocalKeyMonitor {
    Q_OBJECT

public:
    explicit QtLocalKeyMonitor(QObject *parent = nullptr);
    ~QtLocalKeyMonitor() override;
    Q_DISABLE_COPY_MOVE(QtLocalKeyMonitor)

    std::unique_ptr<Token> addMonitor(KeyEventTap::Handler handler) override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    class QtToken;
    void removeMonitor(QtToken *token);

    std::vector<QtToken *> m_tokens;
};

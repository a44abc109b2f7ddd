// SPDX-License-Identifier: MIT
#pragma once

#include "platform/LocalKeyMonitor.h"

#include <QObject>
#include <functional>
#include <map>
#include <vector>

class DefaultsStore;
class QKeyEvent;

// An application-wide event filter on this application's own key events. The X server's native key
// code of each event gives the Mac key code, its keysym tells the modifier keys (and the fn key named
// by "linuxFnKeysym") apart; Qt's modifiers give the flags.
class QtLocalKeyMonitor final : public QObject, public LocalKeyMonitor {
    Q_OBJECT

public:
    explicit QtLocalKeyMonitor(const DefaultsStore &suite, QObject *parent = nullptr);
    ~QtLocalKeyMonitor() override;
    Q_DISABLE_COPY_MOVE(QtLocalKeyMonitor)

    std::unique_ptr<Token> addMonitor(KeyEventTap::Handler handler) override;
    std::unique_ptr<Token> addExclusiveMonitor(KeyEventTap::Handler handler) override;
    // Tells the key events that this process typed itself (its paste into its own window); those reach no
    // monitor.
    void setOwnKeyFilter(std::function<bool(quint8 x11KeyCode, bool press)> isOwnKey);
    // Whether monitors watch now: the filter then sees every key event of our windows.
    bool isMonitoring() const { return !m_tokens.empty(); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    class QtToken;
    std::unique_ptr<Token> add(KeyEventTap::Handler handler, bool exclusive);
    void removeMonitor(QtToken *token);
    bool hasExclusiveMonitor() const;
    // The flag bit a key raises while held, 0 for an ordinary key.
    quint64 flagBit(quint32 keysym) const;
    // The flags of an event, after it: Qt's modifiers, with the held flag keys' bits in place of the fn
    // key's own modifier.
    quint64 flagsAfter(const QKeyEvent &event) const;
    bool isHeld(quint64 bit) const;
    TapDecision dispatch(const KeyEvent &event);

    const DefaultsStore &m_suite;
    quint32 m_fnKeysym = 0;
    std::vector<QtToken *> m_tokens;
    // X key code → flag bit of every flag key pressed in our windows and not yet let go.
    std::map<quint32, quint64> m_heldFlagKeys;
    std::function<bool(quint8, bool)> m_isOwnKey;
};

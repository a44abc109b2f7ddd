// SPDX-License-Identifier: MIT
#pragma once

#include "platform/ProcessKeyTrace.h"
#include "platform/linux/X11Connection.h"
#include "platform/linux/X11PasteChord.h"

#include <QObject>
#include <bitset>
#include <vector>

class X11KeyPoster;

// The paste shortcuts that reach one process: XInput 2 raw key events of the master keyboards, counted
// while the focused window belongs to that process. Only the key that types `v` pressed with Control is
// reported, as the key code 9 with the Command bit (Ctrl+V plays Command-V's part here); no other key
// leaves this class. X11 knows no source process or keyboard type: both are reported as 0.
class X11ProcessKeyTrace final : public QObject, public ProcessKeyTrace, private X11Connection::Listener {
    Q_OBJECT

public:
    X11ProcessKeyTrace(X11Connection &connection, X11KeyPoster &poster, QObject *parent = nullptr);
    ~X11ProcessKeyTrace() override;
    Q_DISABLE_COPY_MOVE(X11ProcessKeyTrace)

    std::unique_ptr<Tap> createTap(qint64 processId, Handler handler) override;

private:
    class X11TraceTap;

    void handleEvent(const xcb_generic_event_t *event) override;
    void handleKey(quint8 keyCode, bool press, quint16 sourceDevice, quint32 serverTimeMs);
    void removeTap(X11TraceTap *tap);
    void loadKeyboard();
    bool isModifierDown(int index) const;

    X11Connection &m_connection;
    X11KeyPoster &m_poster;
    std::vector<X11TraceTap *> m_taps;
    X11PasteChord m_chord;
    std::bitset<256> m_down;
    quint16 m_xtestKeyboard = 0;
};

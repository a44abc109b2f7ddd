// SPDX-License-Identifier: MIT
#pragma once

#include <QtGlobal>

// Another client of the X server, as a test needs one: it presses keys of the server's own keyboard
// device (not the XTest device) through XTestFakeDeviceKeyEvent, as a physical keyboard would, and it
// can hold the keyboard grabbed, as a screen locker does.
class OtherXClient final {
public:
    OtherXClient();
    ~OtherXClient();
    Q_DISABLE_COPY_MOVE(OtherXClient)

    bool hasKeyboard() const { return m_device != nullptr; }
    void key(quint8 x11KeyCode, bool press);
    bool grabKeyboard();
    void ungrabKeyboard();

private:
    void *m_display = nullptr;
    void *m_device = nullptr;
};

// SPDX-License-Identifier: MIT
#pragma once

#include <QtGlobal>

// Key presses of the X server's own keyboard device (not the XTest device), through
// XTestFakeDeviceKeyEvent, as a physical keyboard would send them.
class XTestKeyboard final {
public:
    XTestKeyboard();
    ~XTestKeyboard();
    Q_DISABLE_COPY_MOVE(XTestKeyboard)

    bool isOpen() const { return m_device != nullptr; }
    void key(quint8 x11KeyCode, bool press);

private:
    void *m_display = nullptr;
    void *m_device = nullptr;
};

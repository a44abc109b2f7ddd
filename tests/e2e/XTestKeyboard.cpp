// SPDX-License-Identifier: MIT
#include "XTestKeyboard.h"

#include <X11/Xlib.h>
#include <X11/extensions/XInput.h>
#include <X11/extensions/XTest.h>

#include <cstring>

XTestKeyboard::XTestKeyboard()
{
    Display *display = XOpenDisplay(nullptr);
    if (!display)
        return;
    // The display is kept even when no keyboard is found, so the destructor can close it; isOpen
    // reports only on the device.
    m_display = display;
    int count = 0;
    XDeviceInfo *devices = XListInputDevices(display, &count);
    // The loop stops at the first matching device, so a second keyboard is never opened.
    for (int i = 0; i < count && !m_device; ++i) {
        // The server's keyboard is an extension keyboard whose name does not mention XTEST.
        if (devices[i].use == IsXExtensionKeyboard && !std::strstr(devices[i].name, "XTEST"))
            m_device = XOpenDevice(display, devices[i].id);
    }
    XFreeDeviceList(devices);
}

// The device is closed before the display because it was opened on that connection.
XTestKeyboard::~XTestKeyboard()
{
    auto *display = static_cast<Display *>(m_display);
    if (m_device)
        XCloseDevice(display, static_cast<XDevice *>(m_device));
    if (display)
        XCloseDisplay(display);
}

void XTestKeyboard::key(quint8 x11KeyCode, bool press)
{
    auto *display = static_cast<Display *>(m_display);
    // CurrentTime and no valuators send the event at once, with no delay or axis data.
    XTestFakeDeviceKeyEvent(display, static_cast<XDevice *>(m_device), x11KeyCode, press ? True : False, nullptr, 0,
                            CurrentTime);
    // Without a flush the event could sit in Xlib's buffer until the next request.
    XFlush(display);
}

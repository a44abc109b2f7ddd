// SPDX-License-Identifier: MIT
#include "OtherXClient.h"

#include <X11/Xlib.h>
#include <X11/extensions/XInput.h>
#include <X11/extensions/XTest.h>

#include <cstring>

namespace {

bool s_refused = false;

int noteRefusal(Display *, XErrorEvent *error) {
    if (error->error_code == BadAccess)
        s_refused = true;
    return 0;
}

} // namespace

OtherXClient::OtherXClient() {
    Display *display = XOpenDisplay(nullptr);
    if (!display)
        return;
    m_display = display;
    int count = 0;
    XDeviceInfo *devices = XListInputDevices(display, &count);
    for (int i = 0; i < count && !m_device; ++i) {
        // The server's keyboard is an extension keyboard whose name does not mention XTEST.
        if (devices[i].use == IsXExtensionKeyboard && !std::strstr(devices[i].name, "XTEST"))
            m_device = XOpenDevice(display, devices[i].id);
    }
    XFreeDeviceList(devices);
}

OtherXClient::~OtherXClient() {
    auto *display = static_cast<Display *>(m_display);
    if (m_device)
        XCloseDevice(display, static_cast<XDevice *>(m_device));
    if (display)
        XCloseDisplay(display);
}

void OtherXClient::key(quint8 x11KeyCode, bool press) {
    auto *display = static_cast<Display *>(m_display);
    XTestFakeDeviceKeyEvent(display, static_cast<XDevice *>(m_device), x11KeyCode, press ? True : False,
                            nullptr, 0, CurrentTime);
    XFlush(display);
}

bool OtherXClient::grabKeyboard() {
    auto *display = static_cast<Display *>(m_display);
    return display && XGrabKeyboard(display, DefaultRootWindow(display), False, GrabModeAsync, GrabModeAsync,
                                    CurrentTime) == GrabSuccess;
}

void OtherXClient::ungrabKeyboard() {
    auto *display = static_cast<Display *>(m_display);
    XUngrabKeyboard(display, CurrentTime);
    XSync(display, False);
}

void OtherXClient::grabKey(quint8 x11KeyCode, unsigned int modifiers) {
    auto *display = static_cast<Display *>(m_display);
    XGrabKey(display, x11KeyCode, modifiers, DefaultRootWindow(display), False, GrabModeAsync, GrabModeAsync);
    XSync(display, False);
}

bool OtherXClient::canGrabKey(quint8 x11KeyCode, unsigned int modifiers) {
    auto *display = static_cast<Display *>(m_display);
    if (!display)
        return false;
    XSync(display, False);
    s_refused = false;
    const XErrorHandler previous = XSetErrorHandler(noteRefusal);
    XGrabKey(display, x11KeyCode, modifiers, DefaultRootWindow(display), False, GrabModeAsync, GrabModeAsync);
    XSync(display, False);
    XSetErrorHandler(previous);
    if (s_refused)
        return false;
    XUngrabKey(display, x11KeyCode, modifiers, DefaultRootWindow(display));
    XSync(display, False);
    return true;
}

int OtherXClient::grabbedKeyPresses(quint8 x11KeyCode) {
    auto *display = static_cast<Display *>(m_display);
    XEvent event;
    while (XCheckTypedEvent(display, KeyPress, &event))
        ++m_grabbedPresses.at(event.xkey.keycode);
    return m_grabbedPresses.at(x11KeyCode);
}

bool OtherXClient::moveToModifier(quint8 x11KeyCode, int modifierIndex) {
    auto *display = static_cast<Display *>(m_display);
    if (!display)
        return false;
    XModifierKeymap *map = XGetModifierMapping(display);
    for (int index = 0; index < 8; ++index)
        map = XDeleteModifiermapEntry(map, x11KeyCode, index);
    map = XInsertModifiermapEntry(map, x11KeyCode, modifierIndex);
    const bool done = XSetModifierMapping(display, map) == MappingSuccess;
    XFreeModifiermap(map);
    XSync(display, False);
    return done;
}

// SPDX-License-Identifier: MIT
#pragma once

#include <QtGlobal>
#include <array>

// Another client of the X server, as a test needs one: it presses keys of the server's own keyboard
// device (not the XTest device) through XTestFakeDeviceKeyEvent, as a physical keyboard would, and it
// can hold the keyboard grabbed, as a screen locker does, or one key combination, as a desktop shortcut.
class OtherXClient final {
public:
    OtherXClient();
    ~OtherXClient();
    Q_DISABLE_COPY_MOVE(OtherXClient)

    bool hasKeyboard() const { return m_device != nullptr; }
    void key(quint8 x11KeyCode, bool press);
    bool grabKeyboard();
    void ungrabKeyboard();
    // A passive grab of the key with exactly these core modifiers on the root window, until the client goes.
    void grabKey(quint8 x11KeyCode, unsigned int modifiers);
    // Whether this client could take a passive grab of the key with exactly these core modifiers, which the
    // server refuses while another client holds it. A grab it gets is let go at once.
    bool canGrabKey(quint8 x11KeyCode, unsigned int modifiers);
    // How many presses of the key its grabs have brought it so far.
    int grabbedKeyPresses(quint8 x11KeyCode);
    // Moves the key to another core modifier (0 Shift, 1 Lock, 2 Control, 3 Mod1 … 7 Mod5), as xmodmap does.
    bool moveToModifier(quint8 x11KeyCode, int modifierIndex);

private:
    void *m_display = nullptr;
    void *m_device = nullptr;
    std::array<int, 256> m_grabbedPresses{};
};

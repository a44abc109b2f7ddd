// SPDX-License-Identifier: MIT
#pragma once

#include "platform/KeyboardLayout.h"

#include <QObject>

class DefaultsStore;
class X11Connection;
struct xkb_context;
struct xkb_keymap;

// Key names from the X server's keymap through xkbcommon: the keysym at level 0 of the key in the
// current group. The keymap is fetched again after every mapping change, so a layout switch shows.
class XkbKeyboardLayout final : public QObject, public KeyboardLayout {
    Q_OBJECT

public:
    // `suite` names the fn key's keysym, as for the event tap.
    XkbKeyboardLayout(X11Connection &connection, const DefaultsStore &suite, QObject *parent = nullptr);
    ~XkbKeyboardLayout() override;
    Q_DISABLE_COPY_MOVE(XkbKeyboardLayout)

    std::optional<QString> character(quint16 keyCode) override;
    QString holdKeysym() override;

private:
    bool ensureKeymap();
    void dropKeymap();
    quint32 currentGroup() const;

    X11Connection &m_connection;
    const DefaultsStore &m_suite;
    xkb_context *m_context = nullptr;
    xkb_keymap *m_keymap = nullptr;
};

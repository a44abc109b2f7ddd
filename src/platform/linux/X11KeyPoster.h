// SPDX-License-Identifier: MIT
#pragma once

#include "platform/KeyPoster.h"
#include "platform/linux/X11Connection.h"

#include <QList>
#include <bitset>
#include <optional>
#include <xcb/xcb.h>

class Accessibility;
class Clock;
class QtLocalKeyMonitor;
class X11EventTap;
class X11PasteChord;

// The paste shortcut through XTest, which types into the window that has the keyboard focus: Ctrl+V,
// Ctrl+Shift+V when that window is a terminal emulator, or Shift+Insert (the primary selection) in
// terminals that bind no key to the clipboard. With a target the shortcut is posted only while the
// focused window is the target's. Modifiers the user still holds are let go for the shortcut and pressed
// again after it. Our own hotkeys neither hold back nor see these keys, whatever shortcut they watch; while
// one of them holds the keyboard (its key still down) nothing is posted, as the keys would go to it.
class X11KeyPoster final : public KeyPoster, private X11Connection::Listener {
public:
    // The key watchers of our hotkeys must outlive the poster.
    X11KeyPoster(X11Connection &connection, X11EventTap &eventTap, QtLocalKeyMonitor &localMonitor,
                 Accessibility &accessibility, const Clock &clock);
    ~X11KeyPoster() override;
    Q_DISABLE_COPY_MOVE(X11KeyPoster)

    bool postPasteShortcut(const std::optional<RunningApplication> &target, qint64 tag) override;
    // Handles what the server has sent first (one round trip), so that a press not read yet counts.
    bool ownShortcutHoldsKeyboard() override;
    // The primary selection when the focused window is one of `primarySelectionClasses`.
    PasteSource pasteSource() override;
    // False when the focused window is one of `plainTextClasses`.
    bool acceptsHtml() override;
    // Whether the focused window is a terminal costs accessibility round trips: asked here, not at the post.
    void preparePasteShortcut() override;

    // Events of the XTEST device carry no mark of their own, and other automation uses that device too:
    // a key event counts as ours when it matches a key of a paste we posted. Returns the tag of that paste
    // (and forgets the match), or 0.
    qint64 claimTag(quint8 keyCode, bool press);
    // The paste trace tells whether it runs: it then reads the V of our Ctrl+V.
    void setKeyTraceRunning(bool running);

    static const QStringList terminalClasses;
    static const QStringList primarySelectionClasses;
    static const QStringList plainTextClasses;

private:
    // Who reads the key events of our pastes, each event once.
    enum Reader : quint8 { keyTrace = 1, hotkeyTap = 2, hotkeyMonitor = 4 };
    struct Posted {
        quint8 keyCode;
        bool press;
        qint64 tag;
        double at;
        // The readers that will see the key's event and have not matched it yet.
        quint8 readers;
    };

    struct PreparedFocus {
        xcb_window_t window;
        bool terminal;
    };

    bool hasClassIn(xcb_window_t window, const QStringList &classes);
    bool focusHasClassIn(const QStringList &classes);
    bool pastesPrimarySelection(xcb_window_t window);
    bool isTerminal(xcb_window_t window, qint64 processId);
    void typeChord(const X11PasteChord &chord, const QList<quint8> &modifiers, quint8 key, qint64 tag,
                   bool intoOwnWindow);
    void fakeKey(quint8 keyCode, bool press);
    void record(quint8 keyCode, bool press, qint64 tag, quint8 readers);
    // The tag of the paste, when the key is one of ours that the reader has not matched yet.
    std::optional<qint64> claim(Reader reader, quint8 keyCode, bool press);
    void forgetOldPosts();
    void keepCopy(quint8 keyCode);
    void releaseCopy(quint8 keyCode);
    void handleEvent(const xcb_generic_event_t *event) override;

    X11Connection &m_connection;
    X11EventTap &m_eventTap;
    QtLocalKeyMonitor &m_localMonitor;
    Accessibility &m_accessibility;
    const Clock &m_clock;
    // The keys of our pastes whose events are still to be read.
    QList<Posted> m_posted;
    bool m_keyTraceRunning = false;
    std::optional<PreparedFocus> m_prepared;
    // Held keys we pressed again through the XTEST keyboard: that device's copy stays down until the user
    // lets go of the key on their own keyboard (raw events are watched meanwhile), then goes up as well.
    std::bitset<256> m_copies;
    quint64 m_copiesGeneration = 0;
    quint16 m_xtestKeyboard = 0;
};

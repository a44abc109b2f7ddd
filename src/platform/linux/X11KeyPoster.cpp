// SPDX-License-Identifier: MIT
#include "platform/linux/X11KeyPoster.h"

#include "platform/Accessibility.h"
#include "platform/Clock.h"
#include "platform/linux/QtLocalKeyMonitor.h"
#include "platform/linux/X11Connection.h"
#include "platform/linux/X11EventTap.h"
#include "platform/linux/X11PasteChord.h"
#include "platform/linux/X11Windows.h"

#include <QCoreApplication>
#include <xcb/xinput.h>
#include <xcb/xtest.h>

#include <algorithm>
#include <bitset>
#include <memory>
#include <utility>

namespace {

// A key of ours waits for its readers however late the main thread reads its event; one that a reader
// missed (it stopped watching meanwhile) is forgotten after this long, and only so many are kept.
constexpr double postedLifetime = 10.0;
constexpr qsizetype maxPosted = 64;
// The accessibility question runs on the main thread; an unresponsive application must not stall it.
constexpr double accessibilityTimeout = 0.1;

} // namespace

// WM_CLASS names (instance or class, compared without case) of terminal emulators that paste with
// Ctrl+Shift+V, where Ctrl+V sends a control character to the program inside.
const QStringList X11KeyPoster::terminalClasses = {
    QStringLiteral("gnome-terminal"),
    QStringLiteral("gnome-terminal-server"),
    QStringLiteral("kgx"),
    QStringLiteral("org.gnome.console"),
    QStringLiteral("konsole"),
    QStringLiteral("xfce4-terminal"),
    QStringLiteral("lxterminal"),
    QStringLiteral("mate-terminal"),
    QStringLiteral("qterminal"),
    QStringLiteral("terminator"),
    QStringLiteral("tilix"),
    QStringLiteral("sakura"),
    QStringLiteral("terminology"),
    QStringLiteral("guake"),
    QStringLiteral("tilda"),
    QStringLiteral("kitty"),
    QStringLiteral("alacritty"),
    QStringLiteral("foot"),
    QStringLiteral("wezterm"),
    QStringLiteral("org.wezfurlong.wezterm"),
    QStringLiteral("st"),
    QStringLiteral("st-256color"),
    QStringLiteral("deepin-terminal"),
    QStringLiteral("cool-retro-term"),
};

// WM_CLASS names of terminals that bind no key to the clipboard (xterm's own translations, rxvt's): their
// Shift+Insert pastes the primary selection.
const QStringList X11KeyPoster::primarySelectionClasses = {
    QStringLiteral("xterm"), QStringLiteral("uxterm"), QStringLiteral("koi8rxterm"),
    QStringLiteral("rxvt"),  QStringLiteral("urxvt"),  QStringLiteral("rxvt-unicode"),
    QStringLiteral("mrxvt"),
};

// WM_CLASS names of windows that answer HTML on the clipboard with an import dialog before the text lands:
// LibreOffice Calc, whose windows have the class "libreoffice-calc" (their instance, "libreoffice", is
// Writer's too, which takes the HTML as formatting).
const QStringList X11KeyPoster::plainTextClasses = {QStringLiteral("libreoffice-calc")};

X11KeyPoster::X11KeyPoster(X11Connection &connection, X11EventTap &eventTap, QtLocalKeyMonitor &localMonitor,
                           Accessibility &accessibility, const Clock &clock)
    : m_connection(connection)
    , m_eventTap(eventTap)
    , m_localMonitor(localMonitor)
    , m_accessibility(accessibility)
    , m_clock(clock) {
    m_connection.addListener(this);
    m_eventTap.setOwnKeyFilter(
        [this](quint8 keyCode, bool press) { return claim(Reader::hotkeyTap, keyCode, press).has_value(); });
    m_localMonitor.setOwnKeyFilter([this](quint8 keyCode, bool press) {
        return claim(Reader::hotkeyMonitor, keyCode, press).has_value();
    });
}

X11KeyPoster::~X11KeyPoster() {
    // Nothing of ours stays down on the XTEST keyboard once we are gone.
    for (int key = 0; key < 256; ++key) {
        if (m_copies.test(key))
            releaseCopy(quint8(key));
    }
    m_connection.flush();
    m_connection.removeListener(this);
    m_eventTap.setOwnKeyFilter({});
    m_localMonitor.setOwnKeyFilter({});
}

bool X11KeyPoster::postPasteShortcut(const std::optional<RunningApplication> &target, qint64 tag) {
    if (!m_connection.ensureConnected() || !m_connection.hasXTest())
        return false;
    X11Windows windows(m_connection);
    const xcb_window_t focus = windows.focusWindow();
    // XTest types into the focused window, not into a process: with a target, that window must be its.
    if (target && !windows.focusBelongsTo(focus, *target))
        return false;
    X11PasteChord chord;
    if (!chord.load(m_connection))
        return false;
    const std::optional<PreparedFocus> prepared = std::exchange(m_prepared, std::nullopt);
    QList<quint8> modifiers{chord.controlKey()};
    quint8 key = chord.vKey();
    if (focus != XCB_WINDOW_NONE && pastesPrimarySelection(focus)) {
        modifiers = {chord.shiftKey()};
        key = chord.insertKey();
    } else if (focus != XCB_WINDOW_NONE &&
               (prepared && prepared->window == focus ? prepared->terminal
                                                      : isTerminal(focus, windows.processId(focus)))) {
        modifiers.append(chord.shiftKey());
    }

    const bool intoOwnWindow =
        focus != XCB_WINDOW_NONE && windows.processId(focus) == QCoreApplication::applicationPid();

    // Asked right before the keys, so that a press the server delivered meanwhile counts as well.
    if (ownShortcutHoldsKeyboard() || !m_connection.isConnected())
        return false;
    forgetOldPosts();
    m_eventTap.withGrabsLifted(QList<quint8>(modifiers) << key,
                               [&] { typeChord(chord, modifiers, key, tag, intoOwnWindow); });
    m_connection.flush();
    return true;
}

// The tap learns that a grab of ours became active when it handles the press; a press the server has
// delivered but the main thread has not read yet is handled here first, so that it counts.
bool X11KeyPoster::ownShortcutHoldsKeyboard() {
    m_connection.catchUp();
    return m_eventTap.holdsKeyboard();
}

// Every key typed here is recorded for the readers that will see it, so that our own hotkeys and the key
// trace know it for ours.
void X11KeyPoster::typeChord(const X11PasteChord &chord, const QList<quint8> &modifiers, quint8 key,
                             qint64 tag, bool intoOwnWindow) {
    // The local monitor tells no device: only a key typed into our own windows may be ours there.
    quint8 readers = m_eventTap.isWatching() ? hotkeyTap : 0;
    if (intoOwnWindow && m_localMonitor.isMonitoring())
        readers |= hotkeyMonitor;
    // The trace reads the V of a Ctrl+V alone.
    const quint8 keyReaders =
        m_keyTraceRunning && modifiers.contains(chord.controlKey()) ? quint8(readers | keyTrace) : readers;
    // Modifiers still held (a shortcut key not yet let go) would turn the paste into another shortcut.
    // Lock and Num Lock only lock; they stay.
    QList<quint8> held;
    const std::bitset<256> down = m_connection.heldKeys();
    // A key let go while its release could not reach us (another client's grab) takes our copy along now.
    for (int code = 0; code < 256; ++code) {
        if (m_copies.test(code) && (!down.test(code) || m_copiesGeneration != m_connection.generation()))
            releaseCopy(quint8(code));
    }
    for (int code = 0; code < 256; ++code) {
        const int index = chord.modifierIndex(quint8(code));
        if (down.test(code) && index >= 0 && index != X11PasteChord::lockIndex &&
            index != X11PasteChord::mod2Index) {
            held.append(quint8(code));
            fakeKey(quint8(code), false);
        }
    }
    // A release of a key held on another keyboard may not take; only what did go up is pressed again.
    if (!held.isEmpty()) {
        const std::bitset<256> after = m_connection.heldKeys();
        held.removeIf([&](quint8 key) { return after.test(key); });
    }
    for (const quint8 code : held)
        record(code, false, tag, readers);

    const auto type = [&](quint8 code, bool press) {
        fakeKey(code, press);
        record(code, press, tag, code == key ? keyReaders : readers);
    };
    for (const quint8 modifier : modifiers)
        type(modifier, true);
    type(key, true);
    type(key, false);
    for (auto it = modifiers.crbegin(); it != modifiers.crend(); ++it)
        type(*it, false);
    for (const quint8 code : held) {
        type(code, true);
        keepCopy(code);
    }
}

KeyPoster::PasteSource X11KeyPoster::pasteSource() {
    return focusHasClassIn(primarySelectionClasses) ? PasteSource::primarySelection : PasteSource::clipboard;
}

bool X11KeyPoster::acceptsHtml() {
    return !focusHasClassIn(plainTextClasses);
}

bool X11KeyPoster::focusHasClassIn(const QStringList &classes) {
    if (!m_connection.ensureConnected())
        return false;
    const xcb_window_t focus = X11Windows(m_connection).focusWindow();
    return focus != XCB_WINDOW_NONE && hasClassIn(focus, classes);
}

bool X11KeyPoster::pastesPrimarySelection(xcb_window_t window) {
    return hasClassIn(window, primarySelectionClasses);
}

void X11KeyPoster::preparePasteShortcut() {
    m_prepared.reset();
    if (!m_connection.ensureConnected())
        return;
    X11Windows windows(m_connection);
    const xcb_window_t focus = windows.focusWindow();
    if (focus != XCB_WINDOW_NONE)
        m_prepared = PreparedFocus{focus, isTerminal(focus, windows.processId(focus))};
}

bool X11KeyPoster::hasClassIn(xcb_window_t window, const QStringList &classes) {
    const QStringList names = X11Windows(m_connection).windowClass(window);
    return std::any_of(names.cbegin(), names.cend(), [&](const QString &name) {
        return !name.isEmpty() && classes.contains(name, Qt::CaseInsensitive);
    });
}

bool X11KeyPoster::isTerminal(xcb_window_t window, qint64 processId) {
    if (hasClassIn(window, terminalClasses))
        return true;
    // Otherwise ask the toolkit: the focused element of a terminal widget has the role "terminal".
    if (processId <= 0)
        return false;
    const AccessibilityElementRef application = m_accessibility.applicationElement(processId);
    if (!application)
        return false;
    m_accessibility.setMessagingTimeout(application, accessibilityTimeout);
    const AccessibilityValue focused =
        m_accessibility.attribute(application, QStringLiteral("AXFocusedUIElement"));
    if (!focused.element)
        return false;
    m_accessibility.setMessagingTimeout(focused.element, accessibilityTimeout);
    QString role = m_accessibility.attribute(focused.element, QStringLiteral("AXRole")).value.toString();
    if (role.startsWith(u"AX"))
        role.remove(0, 2);
    return role.compare(u"terminal", Qt::CaseInsensitive) == 0;
}

void X11KeyPoster::fakeKey(quint8 keyCode, bool press) {
    xcb_test_fake_input(m_connection.connection(), press ? XCB_KEY_PRESS : XCB_KEY_RELEASE, keyCode,
                        XCB_CURRENT_TIME, XCB_WINDOW_NONE, 0, 0, 0);
}

// The server keeps a key state for each keyboard: the press we post goes to the XTEST keyboard, while the
// user's release comes from their own, so that copy would stay down for good and swallow the next XTEST
// press of the key (other automation's or ours).
void X11KeyPoster::keepCopy(quint8 keyCode) {
    if (m_copies.none()) {
        m_connection.holdRawKeyEvents();
        m_xtestKeyboard = m_connection.xtestKeyboard();
        m_copiesGeneration = m_connection.generation();
    }
    m_copies.set(keyCode);
}

void X11KeyPoster::releaseCopy(quint8 keyCode) {
    if (m_connection.isConnected() && m_copiesGeneration == m_connection.generation())
        fakeKey(keyCode, false);
    m_copies.reset(keyCode);
    if (m_copies.none())
        m_connection.releaseRawKeyEvents();
}

void X11KeyPoster::handleEvent(const xcb_generic_event_t *event) {
    if (m_copies.none() || (event->response_type & 0x7F) != XCB_GE_GENERIC)
        return;
    const auto *generic = reinterpret_cast<const xcb_ge_generic_event_t *>(event);
    if (generic->extension != m_connection.xinputOpcode() || generic->event_type != XCB_INPUT_RAW_KEY_RELEASE)
        return;
    const auto *raw = reinterpret_cast<const xcb_input_raw_key_release_event_t *>(event);
    const auto keyCode = quint8(raw->detail);
    if (raw->sourceid == m_xtestKeyboard || !m_copies.test(keyCode))
        return;
    releaseCopy(keyCode);
    m_connection.flush();
}

qint64 X11KeyPoster::claimTag(quint8 keyCode, bool press) {
    return claim(Reader::keyTrace, keyCode, press).value_or(0);
}

void X11KeyPoster::setKeyTraceRunning(bool running) {
    m_keyTraceRunning = running;
}

// A key is forgotten once every reader it was for has seen it.
std::optional<qint64> X11KeyPoster::claim(Reader reader, quint8 keyCode, bool press) {
    forgetOldPosts();
    const auto posted = std::find_if(m_posted.begin(), m_posted.end(), [&](const Posted &candidate) {
        return candidate.keyCode == keyCode && candidate.press == press && (candidate.readers & reader);
    });
    if (posted == m_posted.end())
        return std::nullopt;
    const qint64 tag = posted->tag;
    posted->readers &= quint8(~reader);
    if (posted->readers == 0)
        m_posted.erase(posted);
    return tag;
}

void X11KeyPoster::record(quint8 keyCode, bool press, qint64 tag, quint8 readers) {
    if (readers == 0)
        return;
    m_posted.append({keyCode, press, tag, m_clock.now(), readers});
    if (m_posted.size() > maxPosted)
        m_posted.removeFirst();
}

void X11KeyPoster::forgetOldPosts() {
    const double now = m_clock.now();
    m_posted.removeIf([now](const Posted &posted) { return now - posted.at > postedLifetime; });
}

// SPDX-License-Identifier: MIT
#include "platform/linux/X11EventTap.h"

#include "platform/DefaultsStore.h"
#include "platform/SuiteKeys.h"
#include "platform/linux/MacKeyCodes.h"
#include "platform/linux/XcbReply.h"

#include <QLoggingCategory>
#include <algorithm>
#include <xcb/xinput.h>
#include <xkbcommon/xkbcommon.h>

Q_DECLARE_LOGGING_CATEGORY(lcX11)

namespace {

// Core modifier indices (Shift, Lock, Control, Mod1 … Mod5) and the flag bit each raises.
constexpr quint64 modifierIndexFlags[8] = {
    ModifierFlag::shift, 0, ModifierFlag::control, ModifierFlag::option, 0, 0, ModifierFlag::command, 0,
};
constexpr int lockIndex = 1;

quint16 x11Modifiers(quint64 flags) {
    quint16 mask = 0;
    if (flags & ModifierFlag::shift)
        mask |= XCB_MOD_MASK_SHIFT;
    if (flags & ModifierFlag::control)
        mask |= XCB_MOD_MASK_CONTROL;
    if (flags & ModifierFlag::option)
        mask |= XCB_MOD_MASK_1;
    if (flags & ModifierFlag::command)
        mask |= XCB_MOD_MASK_4;
    return mask;
}

} // namespace

class X11EventTap::X11Tap final : public KeyEventTap::Tap {
public:
    X11Tap(X11EventTap &owner, Options options)
        : owner(owner)
        , options(std::move(options)) {}
    ~X11Tap() override { owner.removeTap(this); }
    void setEnabled(bool value) override { enabled = value; }
    bool isEnabled() const override { return enabled; }

    X11EventTap &owner;
    Options options;
    bool enabled = false;
    std::vector<Grab> grabs;
    // Another client holds a variant that the fn key's modifiers add: a press made while the fn key is
    // down may be that client's, so the tap is not asked about it.
    bool leavesFnVariants = false;
};

X11EventTap::X11EventTap(X11Connection &connection, DefaultsStore &suite, QObject *parent)
    : QObject(parent)
    , m_connection(connection)
    , m_suite(suite) {
    m_connection.addListener(this);
    connect(&m_connection, &X11Connection::lost, this, &X11EventTap::connectionLost);
    connect(&m_connection, &X11Connection::keyboardMappingChanged, this,
            &X11EventTap::keyboardMappingChanged);
}

X11EventTap::~X11EventTap() {
    m_connection.removeListener(this);
}

std::unique_ptr<KeyEventTap::Tap> X11EventTap::createTap(Options options) {
    if (!m_connection.ensureConnected() || !m_connection.hasXInput2())
        return nullptr;
    if (m_taps.empty())
        m_connection.holdRawKeyEvents();
    if (m_generation != m_connection.generation() || m_taps.empty()) {
        m_generation = m_connection.generation();
        loadKeyState();
    }
    // Picks up a changed fn keysym setting with every arming.
    loadKeyboard();
    auto tap = std::make_unique<X11Tap>(*this, std::move(options));
    if (tap->options.swallowed && !grab(*tap))
        return nullptr; // the destructor deselects when it was the only tap
    m_taps.push_back(tap.get());
    m_connection.flush();
    return tap;
}

void X11EventTap::removeTap(X11Tap *tap) {
    std::erase(m_taps, tap);
    ungrab(*tap);
    if (m_taps.empty())
        m_connection.releaseRawKeyEvents();
    m_connection.flush();
}

void X11EventTap::loadKeyState() {
    // Keys already held count as down, so that their repeats and their release are not a new press.
    // Asked after selecting the raw events: a key let go in between still reaches us as a release.
    m_down = m_connection.heldKeys();
    m_xtestKeyboard = m_connection.xtestKeyboard();
}

void X11EventTap::loadKeyboard() {
    m_flagBits.fill(0);
    m_isFlagKey.reset();
    const auto mapping = m_connection.keyboardMapping();
    if (!mapping)
        return;

    std::array<quint16, 256> serverModifiers{};
    const int perModifier = mapping->keysPerModifier;
    for (int index = 0; index < 8; ++index) {
        for (int k = 0; k < perModifier; ++k) {
            const xcb_keycode_t key = mapping->modifierKeys[std::size_t(index * perModifier + k)];
            if (key == 0)
                continue;
            serverModifiers[key] |= quint16(1u << index);
            if (index == lockIndex || modifierIndexFlags[index]) {
                m_flagBits[key] |= modifierIndexFlags[index];
                m_isFlagKey.set(key);
            }
        }
    }

    const quint32 fnKeysym = X11EventTap::fnKeysym(m_suite);
    // The fn key raises the fn flag alone, whatever modifier the server gives it: Right Control as fn is
    // no Control key for the shortcuts. Its server modifiers are remembered for the grabs.
    m_fnServerModifiers = 0;
    for (int key = mapping->firstKeyCode; key < mapping->firstKeyCode + mapping->keyCount; ++key) {
        if (mapping->keysym(key) == fnKeysym) {
            m_flagBits[key] = ModifierFlag::fn;
            m_isFlagKey.set(key);
            m_fnServerModifiers |= serverModifiers[key];
        }
    }
}

quint32 X11EventTap::fnKeysym(const DefaultsStore &suite) {
    const QString name = suite.stringValue(SuiteKeys::fnKeysym).value_or(QStringLiteral("Control_R"));
    const xkb_keysym_t keysym = xkb_keysym_from_name(name.toUtf8().constData(), XKB_KEYSYM_NO_FLAGS);
    if (keysym != XKB_KEY_NoSymbol)
        return keysym;
    qCWarning(lcX11) << "Unknown keysym" << name << "for the fn key; using Control_R";
    return XKB_KEY_Control_R;
}

X11EventTap::GrabResult X11EventTap::grabCombination(const KeyCombination &combination,
                                                     std::vector<Grab> &grabs) {
    xcb_connection_t *connection = m_connection.connection();
    const quint16 base = x11Modifiers(combination.modifierFlags);
    // Every server state that the decision may accept: the modifiers it ignores (Lock, Mod2, Mod3, Mod5:
    // Caps Lock, Num Lock, AltGr) and the fn key's own, in every combination. The decision settles each
    // grabbed press; a press it passes is replayed to the focused window.
    const quint16 locks =
        quint16((XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2 | XCB_MOD_MASK_3 | XCB_MOD_MASK_5) & ~base);
    // To other clients the fn key's modifiers make another combination (Right Control as fn turns Alt+T
    // into Ctrl+Alt+T, which desktops keep for their terminal): those variants are ours only where free.
    const quint16 fnOnly = quint16(m_fnServerModifiers & ~(base | locks));
    const quint16 ignored = locks | fnOnly;
    std::vector<std::pair<Grab, xcb_void_cookie_t>> requests;
    for (const quint8 keyCode : MacKeyCodes::toX11(combination.keyCode)) {
        // Walks every subset of the ignored bits, the empty one included.
        quint16 variant = 0;
        do {
            const Grab grab{keyCode, quint16(base | variant)};
            requests.emplace_back(grab, xcb_grab_key_checked(connection, 0, m_connection.root(),
                                                             grab.modifiers, grab.keyCode,
                                                             XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_SYNC));
            variant = quint16((variant - ignored) & ignored);
        } while (variant != 0);
    }
    GrabResult result = requests.empty() ? GrabResult::noKey : GrabResult::held;
    for (const auto &[grab, cookie] : requests) {
        XcbReply<xcb_generic_error_t> error(xcb_request_check(connection, cookie));
        if (!error)
            grabs.push_back(grab);
        else if ((grab.modifiers & fnOnly) == 0)
            result = GrabResult::taken;
        else if (result == GrabResult::held)
            result = GrabResult::heldLeavingFnVariants;
    }
    m_connection.afterRoundTrip();
    return result;
}

bool X11EventTap::grab(X11Tap &tap) {
    const KeyCombination combination = *tap.options.swallowed;
    std::vector<Grab> grabs;
    const GrabResult result = grabCombination(combination, grabs);
    if (result == GrabResult::taken || result == GrabResult::noKey) {
        releaseUnheld(std::move(grabs));
        // Arming is retried every few seconds; say it once per combination.
        if (m_refusedCombination != combination) {
            m_refusedCombination = combination;
            qCWarning(lcX11).nospace()
                << (result == GrabResult::taken ? "Another application holds" : "No key of this keyboard has")
                << " the key combination (key code " << combination.keyCode << ", modifiers 0x" << Qt::hex
                << combination.modifierFlags << "); the shortcut is not armed";
        }
        return false;
    }
    tap.grabs = std::move(grabs);
    tap.leavesFnVariants = result == GrabResult::heldLeavingFnVariants;
    if (m_refusedCombination == combination)
        m_refusedCombination.reset();
    return true;
}

void X11EventTap::ungrab(X11Tap &tap) {
    if (m_connection.isConnected() && m_generation == m_connection.generation())
        releaseGrabs(tap.grabs);
    tap.grabs.clear();
}

void X11EventTap::releaseGrabs(const std::vector<Grab> &grabs) {
    for (const Grab &grab : grabs)
        xcb_ungrab_key(m_connection.connection(), grab.keyCode, m_connection.root(), grab.modifiers);
}

// A variant that one of our taps holds stays held: grabbing it again changed nothing.
void X11EventTap::releaseUnheld(std::vector<Grab> grabs) {
    std::erase_if(grabs, [this](const Grab &grab) {
        return m_generation == m_connection.generation() &&
               std::any_of(m_taps.begin(), m_taps.end(), [&grab](const X11Tap *tap) {
                   return std::find(tap->grabs.begin(), tap->grabs.end(), grab) != tap->grabs.end();
               });
    });
    releaseGrabs(grabs);
}

// Tried by grabbing it: the server refuses a grab that another client holds.
bool X11EventTap::isHeldElsewhere(const KeyCombination &combination) {
    if (!m_connection.ensureConnected())
        return false;
    loadKeyboard();
    std::vector<Grab> grabs;
    const bool taken = grabCombination(combination, grabs) == GrabResult::taken;
    releaseUnheld(std::move(grabs));
    m_connection.flush();
    return taken;
}

void X11EventTap::withGrabsLifted(const QList<quint8> &keyCodes, const std::function<void()> &post) {
    std::vector<X11Tap *> lifted;
    for (X11Tap *tap : m_taps) {
        if (std::any_of(tap->grabs.begin(), tap->grabs.end(),
                        [&keyCodes](const Grab &grab) { return keyCodes.contains(grab.keyCode); })) {
            ungrab(*tap);
            lifted.push_back(tap);
        }
    }
    post();
    for (X11Tap *tap : lifted) {
        if (!grab(*tap) && tap->options.onLost)
            tap->options.onLost();
    }
    m_connection.flush();
}

void X11EventTap::setOwnKeyFilter(std::function<bool(quint8, bool)> isOwnKey) {
    m_isOwnKey = std::move(isOwnKey);
}

void X11EventTap::keyboardMappingChanged() {
    if (m_taps.empty() || m_generation != m_connection.generation())
        return;
    loadKeyboard();
    const std::vector<X11Tap *> taps = m_taps;
    for (X11Tap *tap : taps) {
        if (!tap->options.swallowed)
            continue;
        ungrab(*tap);
        if (!grab(*tap) && tap->options.onLost)
            tap->options.onLost();
    }
    m_connection.flush();
}

void X11EventTap::connectionLost() {
    m_down.reset();
    m_grabbingKey.reset();
    const std::vector<X11Tap *> taps = m_taps;
    for (X11Tap *tap : taps) {
        tap->grabs.clear();
        if (tap->options.onLost)
            tap->options.onLost();
    }
}

void X11EventTap::handleEvent(const xcb_generic_event_t *event) {
    const quint8 type = event->response_type & 0x7F;
    // While one of our passive grabs is active the server sends the keyboard's events to us as core
    // events and withholds their raw events; outside grabs only raw events arrive.
    if (type == XCB_KEY_PRESS || type == XCB_KEY_RELEASE) {
        const auto *key = reinterpret_cast<const xcb_key_press_event_t *>(event);
        const TapDecision decision = handleKey(key->detail, type == XCB_KEY_PRESS, false, key->time);
        if (type == XCB_KEY_PRESS) {
            settleGrabbedPress(decision, key->time);
            if (decision == TapDecision::swallow)
                m_grabbingKey = key->detail;
        } else if (m_grabbingKey == key->detail) {
            m_grabbingKey.reset();
        }
        return;
    }
    if (m_taps.empty())
        return;
    if (type != XCB_GE_GENERIC)
        return;
    const auto *generic = reinterpret_cast<const xcb_ge_generic_event_t *>(event);
    if (generic->extension != m_connection.xinputOpcode())
        return;
    if (generic->event_type != XCB_INPUT_RAW_KEY_PRESS && generic->event_type != XCB_INPUT_RAW_KEY_RELEASE)
        return;
    const auto *raw = reinterpret_cast<const xcb_input_raw_key_press_event_t *>(event);
    const bool pressed = generic->event_type == XCB_INPUT_RAW_KEY_PRESS;
    // Our own paste changes no key state the shortcuts see: it is no press of the user's.
    if (raw->sourceid == m_xtestKeyboard && m_isOwnKey && m_isOwnKey(quint8(raw->detail), pressed))
        return;
    handleKey(quint8(raw->detail), pressed, raw->flags & XCB_INPUT_KEY_EVENT_FLAGS_KEY_REPEAT, raw->time);
}

// A press that activated one of our grabs froze the keyboard: a swallowed one keeps the grab until the
// key is let go, a passed one is handed to the focused window as though the grab were not there. The
// server ignores the request when the keyboard is not frozen for us (a repeat inside an active grab).
void X11EventTap::settleGrabbedPress(TapDecision decision, quint32 serverTimeMs) {
    xcb_allow_events(m_connection.connection(),
                     decision == TapDecision::swallow ? XCB_ALLOW_ASYNC_KEYBOARD : XCB_ALLOW_REPLAY_KEYBOARD,
                     serverTimeMs);
    m_connection.flush();
}

TapDecision X11EventTap::handleKey(quint8 x11KeyCode, bool pressed, bool repeatFlag, quint32 serverTimeMs) {
    const bool wasDown = m_down.test(x11KeyCode);
    if (!pressed && !wasDown)
        return TapDecision::pass;
    // The raw and the core event of one key press carry the same server time; the second gets the
    // first one's decision.
    if (pressed == wasDown && m_changedAt[x11KeyCode] == serverTimeMs && !repeatFlag)
        return m_decision[x11KeyCode];
    m_down.set(x11KeyCode, pressed);
    m_changedAt[x11KeyCode] = serverTimeMs;
    m_decision[x11KeyCode] = TapDecision::pass;

    KeyEvent event;
    event.timestampNs = quint64(serverTimeMs) * 1'000'000;
    event.flags = currentFlags();
    if (m_isFlagKey.test(x11KeyCode)) {
        if (pressed && wasDown)
            return TapDecision::pass; // a held modifier repeating changes no flag
        event.type = KeyEvent::Type::flagsChanged;
        event.keyCode = MacKeyCodes::fromX11(x11KeyCode).value_or(63);
    } else {
        const auto keyCode = MacKeyCodes::fromX11(x11KeyCode);
        if (!keyCode)
            return TapDecision::pass;
        event.type = pressed ? KeyEvent::Type::keyDown : KeyEvent::Type::keyUp;
        event.keyCode = *keyCode;
        event.autorepeat = pressed && (wasDown || repeatFlag);
    }
    m_decision[x11KeyCode] = dispatch(event);
    return m_decision[x11KeyCode];
}

quint64 X11EventTap::currentFlags() const {
    quint64 flags = 0;
    for (int key = 0; key < 256; ++key) {
        if (m_isFlagKey.test(key) && m_down.test(key))
            flags |= m_flagBits[key];
    }
    return flags;
}

// Swallowed when any tap swallows it.
TapDecision X11EventTap::dispatch(const KeyEvent &event) {
    const bool fnPress = event.type == KeyEvent::Type::keyDown && (event.flags & ModifierFlag::fn);
    TapDecision decision = TapDecision::pass;
    for (std::size_t i = 0; i < m_taps.size(); ++i) {
        X11Tap &tap = *m_taps[i];
        if (tap.enabled && !(fnPress && tap.leavesFnVariants) &&
            tap.options.handler(event) == TapDecision::swallow)
            decision = TapDecision::swallow;
    }
    return decision;
}

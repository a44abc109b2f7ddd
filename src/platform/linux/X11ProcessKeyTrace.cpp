// SPDX-License-Identifier: MIT
#include "platform/linux/X11ProcessKeyTrace.h"

#include "platform/linux/X11KeyPoster.h"
#include "platform/linux/X11Windows.h"

#include <xcb/xinput.h>

#include <memory>

namespace {

constexpr quint16 macVKeyCode = 9;

} // namespace

class X11ProcessKeyTrace::X11TraceTap final : public ProcessKeyTrace::Tap {
public:
    X11TraceTap(X11ProcessKeyTrace &owner, qint64 processId, Handler handler)
        : owner(owner)
        , processId(processId)
        , handler(std::move(handler)) {}
    ~X11TraceTap() override { owner.removeTap(this); }
    void setEnabled(bool value) override { enabled = value; }

    X11ProcessKeyTrace &owner;
    const qint64 processId;
    const Handler handler;
    bool enabled = false;
};

X11ProcessKeyTrace::X11ProcessKeyTrace(X11Connection &connection, X11KeyPoster &poster, QObject *parent)
    : QObject(parent)
    , m_connection(connection)
    , m_poster(poster) {
    m_connection.addListener(this);
    connect(&m_connection, &X11Connection::keyboardMappingChanged, this, [this] {
        if (!m_taps.empty())
            loadKeyboard();
    });
}

X11ProcessKeyTrace::~X11ProcessKeyTrace() {
    m_connection.removeListener(this);
}

std::unique_ptr<ProcessKeyTrace::Tap> X11ProcessKeyTrace::createTap(qint64 processId, Handler handler) {
    if (processId <= 0 || !m_connection.ensureConnected() || !m_connection.hasXInput2())
        return nullptr;
    if (m_taps.empty()) {
        m_connection.holdRawKeyEvents();
        loadKeyboard();
    }
    auto tap = std::make_unique<X11TraceTap>(*this, processId, std::move(handler));
    m_taps.push_back(tap.get());
    m_poster.setKeyTraceRunning(true);
    return tap;
}

void X11ProcessKeyTrace::removeTap(X11TraceTap *tap) {
    std::erase(m_taps, tap);
    if (m_taps.empty()) {
        m_connection.releaseRawKeyEvents();
        m_poster.setKeyTraceRunning(false);
    }
}

void X11ProcessKeyTrace::loadKeyboard() {
    m_chord.load(m_connection);
    m_xtestKeyboard = m_connection.xtestKeyboard();
    // Keys held now count as held, so that Control held before the trace began still counts.
    m_down = m_connection.heldKeys();
}

void X11ProcessKeyTrace::handleEvent(const xcb_generic_event_t *event) {
    if (m_taps.empty() || (event->response_type & 0x7F) != XCB_GE_GENERIC)
        return;
    const auto *generic = reinterpret_cast<const xcb_ge_generic_event_t *>(event);
    if (generic->extension != m_connection.xinputOpcode())
        return;
    if (generic->event_type != XCB_INPUT_RAW_KEY_PRESS && generic->event_type != XCB_INPUT_RAW_KEY_RELEASE)
        return;
    const auto *raw = reinterpret_cast<const xcb_input_raw_key_press_event_t *>(event);
    handleKey(quint8(raw->detail), generic->event_type == XCB_INPUT_RAW_KEY_PRESS, raw->sourceid, raw->time);
}

bool X11ProcessKeyTrace::isModifierDown(int index) const {
    for (int key = 0; key < 256; ++key) {
        if (m_down.test(key) && m_chord.modifierIndex(quint8(key)) == index)
            return true;
    }
    return false;
}

void X11ProcessKeyTrace::handleKey(quint8 keyCode, bool press, quint16 sourceDevice, quint32 serverTimeMs) {
    m_down.set(keyCode, press);
    if (keyCode != m_chord.vKey() || !isModifierDown(X11PasteChord::controlIndex))
        return;
    X11Windows windows(m_connection);
    const xcb_window_t focus = windows.focusWindow();
    const qint64 focusProcess = focus == XCB_WINDOW_NONE ? 0 : windows.processId(focus);
    const qint64 tag = sourceDevice == m_xtestKeyboard ? m_poster.claimTag(keyCode, press) : 0;

    TracedKeyEvent traced;
    traced.type = press ? KeyEvent::Type::keyDown : KeyEvent::Type::keyUp;
    traced.keyCode = macVKeyCode;
    traced.flags = ModifierFlag::command;
    if (isModifierDown(X11PasteChord::shiftIndex))
        traced.flags |= ModifierFlag::shift;
    if (isModifierDown(X11PasteChord::mod1Index))
        traced.flags |= ModifierFlag::option;
    traced.userData = tag;
    traced.timestampNs = quint64(serverTimeMs) * 1'000'000;
    const std::vector<X11TraceTap *> taps = m_taps;
    for (X11TraceTap *tap : taps) {
        if (tap->enabled && tap->processId == focusProcess)
            tap->handler(traced);
    }
}

// SPDX-License-Identifier: MIT
#pragma once

#include <QtGlobal>
#include <functional>
#include <memory>
#include <optional>

// One keyboard event of the login session, with the key codes and flag bits the application uses
// everywhere (the virtual key codes and flags of the Mac keyboard).
struct KeyEvent {
    enum class Type : quint32 {
        keyDown = 10,
        keyUp = 11,
        flagsChanged = 12,
        tapDisabledByTimeout = 0xFFFFFFFE,
        tapDisabledByUserInput = 0xFFFFFFFF,
    };

    Type type = Type::keyDown;
    quint16 keyCode = 0;
    quint64 flags = 0;
    bool autorepeat = false;
    quint64 timestampNs = 0;
};

namespace ModifierFlag {
inline constexpr quint64 capsLock = 0x10000;
inline constexpr quint64 shift = 0x20000;
inline constexpr quint64 control = 0x40000;
inline constexpr quint64 option = 0x80000;
inline constexpr quint64 command = 0x100000;
inline constexpr quint64 fn = 0x800000;
} // namespace ModifierFlag

enum class TapDecision { pass, swallow };

// A key together with an exact set of modifier bits.
struct KeyCombination {
    quint16 keyCode = 0;
    quint64 modifierFlags = 0;

    bool operator==(const KeyCombination &) const = default;
};

// Session-wide watching of key events, delivered on the main thread.
class KeyEventTap {
public:
    using Handler = std::function<TapDecision(const KeyEvent &)>;

    // One installed tap; destroying it removes it.
    class Tap {
    public:
        virtual ~Tap() = default;
        virtual void setEnabled(bool enabled) = 0;
        virtual bool isEnabled() const = 0;
    };

    struct Options {
        Handler handler;
        // Keeps this combination's events from every other application while the tap exists.
        std::optional<KeyCombination> swallowed;
        // Called once when the tap stops working for good (the session's event source went away).
        std::function<void()> onLost;
    };

    virtual ~KeyEventTap() = default;

    // Null when no tap can be created (no event source, or the swallowed combination is taken).
    virtual std::unique_ptr<Tap> createTap(Options options) = 0;
    // Whether another application holds the combination now, so that no tap could swallow it; false when
    // that cannot be told (no event source).
    virtual bool isHeldElsewhere(const KeyCombination &combination) = 0;
};

// SPDX-License-Identifier: MIT
#include "dictation/HotkeyManager.h"
#include "DiagnosticsLogOverFakes.h"
#include "FakeKeyEventTap.h"
#include "FakeLocalKeyMonitor.h"
#include "TestEnvironment.h"
#include "VirtualClock.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>
#include <vector>

namespace {

using Type = KeyEvent::Type;
constexpr quint64 control = ModifierFlag::control;
constexpr quint64 shift = ModifierFlag::shift;
constexpr quint64 fn = ModifierFlag::fn;
constexpr quint16 keyX = 7;
constexpr quint16 leftArrow = 123;
constexpr quint16 f5 = 96;

// The last field is the event timestamp in nanoseconds. Each helper uses its own fixed value;
// flagsChanged events always carry key code 63.
KeyEvent down(quint16 key, quint64 flags, bool autorepeat = false) {
    return {Type::keyDown, key, flags, autorepeat, 11};
}
KeyEvent up(quint16 key, quint64 flags) {
    return {Type::keyUp, key, flags, false, 22};
}
KeyEvent flagsChanged(quint64 flags) {
    return {Type::flagsChanged, 63, flags, false, 33};
}

// Defaults keys under which the two managers store their configuration. The hold key's name also
// appears in the "binding" field of delivery records.
const QString modeSwitchKey = QStringLiteral("macModeSwitchHotkeyConfig");
const QString holdKey = QStringLiteral("macPolishedHotkeyConfig");

class HotkeyManagerTest : public ::testing::Test {
protected:
    // Builds a manager over the shared fakes. key selects the stored setting, fallback is used
    // when nothing valid is stored, and consumes decides whether matched events may be swallowed.
    // Press and release callbacks append to edges, so tests compare the order of edges.
    std::unique_ptr<HotkeyManager> makeManager(const QString &key, HotkeyConfig fallback, bool consumes) {
        auto manager = std::make_unique<HotkeyManager>(
            HotkeyManager::Environment{suite, clock, tap, localMonitor, trust, log}, key, fallback, consumes);
        manager->setOnPress([this] { edges.push_back("press"); });
        manager->setOnRelease([this] { edges.push_back("release"); });
        return manager;
    }
    std::unique_ptr<HotkeyManager> modeSwitch(bool consumes = true) {
        return makeManager(modeSwitchKey, HotkeyConfig::combo(keyX, control), consumes);
    }
    std::unique_ptr<HotkeyManager> holdToTalk() { return makeManager(holdKey, HotkeyConfig::fnKey(), false); }

    // Tap decisions come back synchronously per event, but callbacks are queued. Running pending
    // work once after the whole batch delivers every edge the batch produced.
    std::vector<TapDecision> sendAll(const std::vector<KeyEvent> &events) {
        std::vector<TapDecision> decisions;
        for (const KeyEvent &event : events)
            decisions.push_back(tap.send(event));
        clock.runPending();
        return decisions;
    }

    // The log writes asynchronously, so it is waited on before the file is read. Each line is
    // parsed as one JSON record and only hotkey_delivered records are kept. A missing file yields
    // an empty list.
    QList<QJsonObject> deliveredRecords() {
        log.waitUntilIdle();
        QList<QJsonObject> result;
        QFile file(log.filePath());
        if (!file.open(QIODevice::ReadOnly))
            return result;
        for (const QByteArray &line : file.readAll().split('\n')) {
            const QJsonObject record = QJsonDocument::fromJson(line).object();
            if (record[QStringLiteral("event")].toString() == u"hotkey_delivered")
                result.append(record);
        }
        return result;
    }

    FakeDefaultsStore suite;
    VirtualClock clock;
    FakeKeyEventTap tap;
    FakeLocalKeyMonitor localMonitor;
    // Members are built in declaration order, so clock exists before diagnostics uses it. The
    // trust and log references bind only after diagnostics is built.
    DiagnosticsLogOverFakes diagnostics{clock, TestEnvironment::home() + QStringLiteral("/logs")};
    FakeAccessibilityTrust &trust = diagnostics.trust;
    DiagnosticsLog &log = diagnostics.log;
    std::vector<std::string> edges;
};

constexpr TapDecision P = TapDecision::pass;
constexpr TapDecision S = TapDecision::swallow;

} // namespace

TEST_F(HotkeyManagerTest, ComboDecisions) {
    struct Case {
        const char *name;
        std::vector<KeyEvent> events;
        std::vector<std::string> edges;
        std::vector<TapDecision> consumingDecisions; // a listen-only manager passes everything
    };
    // In "press, repeats, modifier let go first", the first down presses and the two repeats are
    // swallowed. flagsChanged(0) passes, and up(keyX, 0) is still swallowed and releases even
    // though control is gone. In "second press while held", the second down is swallowed without a
    // new press. The first up releases, so the second up passes.
    const Case cases[] = {
        {"extra modifier", {down(keyX, control | shift), up(keyX, control | shift)}, {}, {P, P}},
        {"missing modifier", {down(keyX, 0), up(keyX, 0)}, {}, {P, P}},
        {"other key", {down(8, control), up(8, control)}, {}, {P, P}},
        {"press, repeats, modifier let go first",
         {down(keyX, control), down(keyX, control, true), down(keyX, control, true), flagsChanged(0),
          up(keyX, 0)},
         {"press", "release"},
         {S, S, S, P, S}},
        {"repeat while not pressed", {down(keyX, control, true), up(keyX, control)}, {}, {P, P}},
        {"caps lock, fn and keypad bits ignored",
         {down(keyX, control | 0x10000 | fn | 0x200000), up(keyX, control)},
         {"press", "release"},
         {S, S}},
        {"second press while held",
         {down(keyX, control), down(keyX, control), up(keyX, control), up(keyX, control)},
         {"press", "release"},
         {S, S, S, P}},
    };
    // Each case runs against a fresh manager in both modes. Listen-only expects the same edges but
    // pass for every event.
    for (const bool consumes : {true, false}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.name) + (consumes ? " consuming" : " listen-only"));
            edges.clear();
            auto manager = modeSwitch(consumes);
            manager->startEventTap();
            std::vector<TapDecision> expected = c.consumingDecisions;
            if (!consumes)
                expected.assign(expected.size(), P);
            EXPECT_EQ(sendAll(c.events), expected);
            EXPECT_EQ(edges, c.edges);
            // Every case must end unpressed, including those cut short by a stray modifier or key.
            EXPECT_FALSE(manager->isHotkeyDown());
        }
    }
}

TEST_F(HotkeyManagerTest, FnDecisions) {
    struct Case {
        const char *name;
        std::vector<KeyEvent> events;
        std::vector<std::string> edges;
    };
    // Press and release of fn follow only flagsChanged events. Adding shift while fn stays held
    // neither releases nor re-presses. Key downs that carry the fn bit, like arrows and F5,
    // produce no edge.
    const Case cases[] = {
        {"fn held with another key",
         {flagsChanged(fn), down(0, fn), up(0, fn), flagsChanged(fn | shift), flagsChanged(fn),
          flagsChanged(0)},
         {"press", "release"}},
        {"arrow and function keys carry fn",
         {down(leftArrow, fn), up(leftArrow, fn), down(f5, fn), up(f5, fn)},
         {}},
        {"release without press", {flagsChanged(shift), flagsChanged(0)}, {}},
        {"two holds",
         {flagsChanged(fn), flagsChanged(0), flagsChanged(fn), flagsChanged(0)},
         {"press", "release", "press", "release"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        edges.clear();
        // fn events always pass, also for a manager that swallows.
        auto manager = makeManager(holdKey, HotkeyConfig::fnKey(), true);
        manager->startEventTap();
        EXPECT_EQ(sendAll(c.events), std::vector<TapDecision>(c.events.size(), P));
        EXPECT_EQ(edges, c.edges);
    }
}

TEST_F(HotkeyManagerTest, DeliveryHopsThroughMainQueueAndIsRecorded) {
    auto manager = holdToTalk();
    manager->startEventTap();
    // The virtual clock's uptime starts at 1000, so advancing 0.25 gives received_uptime 1000.25.
    clock.advance(0.25);
    tap.send({Type::flagsChanged, 63, fn, false, 123456789012});
    EXPECT_TRUE(edges.empty());
    EXPECT_FALSE(manager->isHotkeyDown());
    // Until the queued delivery runs, neither the callback nor isHotkeyDown reflects the press.
    // Nothing advances the clock before then, so queue_delay_ms is 0.
    clock.runPending();
    EXPECT_EQ(edges, std::vector<std::string>{"press"});
    EXPECT_TRUE(manager->isHotkeyDown());

    const QList<QJsonObject> records = deliveredRecords();
    ASSERT_EQ(records.size(), 1);
    EXPECT_EQ(records[0][QStringLiteral("session")].toString(), u"none");
    const QJsonObject fields = records[0][QStringLiteral("metadata")].toObject();
    EXPECT_EQ(fields.toVariantMap(),
              (QVariantMap{
                  {QStringLiteral("pressed"), QStringLiteral("true")},
                  {QStringLiteral("binding"), holdKey},
                  {QStringLiteral("event_timestamp_ns"), QStringLiteral("123456789012")},
                  {QStringLiteral("received_uptime"), QStringLiteral("1000.25")},
                  {QStringLiteral("queue_delay_ms"), QStringLiteral("0")},
              }));
}

TEST_F(HotkeyManagerTest, StopReleasesOutstandingPressOnce) {
    auto manager = holdToTalk();
    manager->startEventTap();
    // Stopping with nothing pressed emits no release.
    manager->stopEventTap();
    clock.runPending();
    EXPECT_TRUE(edges.empty());

    manager->startEventTap();
    sendAll({flagsChanged(fn)});
    manager->stopEventTap();
    // A second stop must not emit another release. The release synthesized by stopping has no
    // source event and records timestamp 0.
    manager->stopEventTap();
    clock.runPending();
    EXPECT_EQ(edges, (std::vector<std::string>{"press", "release"}));
    EXPECT_FALSE(manager->isEnabled());
    EXPECT_FALSE(manager->isHotkeyDown());
    EXPECT_FALSE(tap.isInstalled());
    const QList<QJsonObject> records = deliveredRecords();
    ASSERT_EQ(records.size(), 2);
    const QJsonObject release = records[1][QStringLiteral("metadata")].toObject();
    EXPECT_EQ(release[QStringLiteral("pressed")].toString(), u"false");
    EXPECT_EQ(release[QStringLiteral("event_timestamp_ns")].toString(), u"0");
}

TEST_F(HotkeyManagerTest, ArmingNeedsTrustAndATap) {
    auto manager = modeSwitch();
    trust.trusted = false;
    manager->startEventTap();
    EXPECT_FALSE(manager->isEnabled());
    EXPECT_FALSE(tap.isInstalled());

    trust.trusted = true;
    // With trust granted but tap creation failing, arming fails and no local monitor is installed
    // either.
    tap.creationFails = true;
    manager->startEventTap();
    EXPECT_FALSE(manager->isEnabled());
    EXPECT_FALSE(localMonitor.isInstalled());

    tap.creationFails = false;
    manager->startEventTap();
    // Starting twice while armed reuses the tap: created stays 1. The tap is told which exact
    // combination it may swallow.
    manager->startEventTap();
    EXPECT_TRUE(manager->isEnabled());
    EXPECT_EQ(tap.created, 1);
    EXPECT_TRUE(tap.isTapEnabled());
    EXPECT_EQ(tap.swallowed(), (KeyCombination{keyX, control}));

    // Losing trust while armed disarms on the next attempt.
    trust.trusted = false;
    // Starting again after trust is revoked checks trust anew and disarms.
    manager->startEventTap();
    EXPECT_FALSE(manager->isEnabled());

    auto listenOnly = holdToTalk();
    trust.trusted = true;
    manager->stopEventTap();
    // A listen-only manager registers no swallowed combination and installs no local monitor.
    listenOnly->startEventTap();
    EXPECT_FALSE(tap.swallowed());
    EXPECT_FALSE(localMonitor.isInstalled());
}

TEST_F(HotkeyManagerTest, TapSwallowsExactlyWhatTheDecisionCanMatch) {
    constexpr quint64 capsLock = ModifierFlag::capsLock;
    struct Case {
        const char *name;
        HotkeyConfig config;
        bool consumes;
        std::optional<KeyCombination> swallowed;
        bool matches;
    };
    // Stored flags are reduced before use. Bits such as 0x1 and bit 40 are dropped from the
    // swallowed combination. A configuration asking for caps lock or fn can never match a key
    // event, so nothing is swallowed and no edges appear.
    const Case cases[] = {
        {"control", HotkeyConfig::combo(keyX, control), true, KeyCombination{keyX, control}, true},
        {"device-dependent and high bits dropped",
         HotkeyConfig::combo(keyX, control | 0x1 | (quint64(1) << 40)), true, KeyCombination{keyX, control},
         true},
        {"caps lock asked for: never matches", HotkeyConfig::combo(keyX, control | capsLock), true,
         std::nullopt, false},
        {"fn asked for: never matches", HotkeyConfig::combo(keyX, control | fn), true, std::nullopt, false},
        {"listen only", HotkeyConfig::combo(keyX, control), false, std::nullopt, true},
        {"fn key", HotkeyConfig::fnKey(), true, std::nullopt, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        edges.clear();
        auto manager = makeManager(modeSwitchKey, c.config, c.consumes);
        manager->startEventTap();
        EXPECT_EQ(tap.swallowed(), c.swallowed);
        // Whatever the tap keeps from other applications, the decision matches, and nothing else.
        const KeyEvent press = down(keyX, control | capsLock);
        const TapDecision expected = c.swallowed ? S : P;
        EXPECT_EQ(sendAll({press, up(keyX, control)}), (std::vector<TapDecision>{expected, expected}));
        EXPECT_EQ(edges.size(), c.matches ? 2u : 0u);
    }
}

TEST_F(HotkeyManagerTest, DisabledTapIsReenabledWithoutLosingThePress) {
    auto manager = holdToTalk();
    manager->startEventTap();
    sendAll({flagsChanged(fn)});
    // After a timeout disables the tap, the notification event passes and re-enables it. The press
    // state survives, so the following flagsChanged(0) still releases.
    tap.disableTap();
    EXPECT_EQ(tap.send({Type::tapDisabledByTimeout, 0, 0, false, 0}), P);
    EXPECT_TRUE(tap.isTapEnabled());
    sendAll({flagsChanged(0)});
    EXPECT_EQ(edges, (std::vector<std::string>{"press", "release"}));
}

TEST_F(HotkeyManagerTest, LostEventSourceDisarmsAndNextArmingStartsAfresh) {
    auto manager = holdToTalk();
    manager->startEventTap();
    sendAll({flagsChanged(fn)});
    // Losing the event source disarms and releases the outstanding press. Arming again creates a
    // second tap rather than reusing the lost one.
    tap.lose();
    clock.runPending();
    EXPECT_FALSE(manager->isEnabled());
    EXPECT_EQ(edges, (std::vector<std::string>{"press", "release"}));

    manager->startEventTap();
    EXPECT_TRUE(manager->isEnabled());
    EXPECT_EQ(tap.created, 2);
}

TEST_F(HotkeyManagerTest, ConfigurationChangeSavesAndKeepsArmedState) {
    const HotkeyConfig next = HotkeyConfig::combo(49, control | ModifierFlag::option);
    for (const bool armed : {true, false}) {
        SCOPED_TRACE(armed ? "armed" : "disarmed");
        edges.clear();
        // The stored value is cleared so each pass starts from the fnKey fallback.
        suite.removeObject(holdKey);
        auto manager = makeManager(holdKey, HotkeyConfig::fnKey(), true);
        if (armed) {
            manager->startEventTap();
            sendAll({flagsChanged(fn)});
        }
        // setConfig writes the new JSON to the store. When armed, it releases the held fn press,
        // giving two edges, and re-arms with the new combination. When disarmed, it stays disarmed
        // and emits nothing.
        manager->setConfig(next);
        clock.runPending();
        EXPECT_EQ(suite.object(holdKey), QVariant(next.toJson()));
        EXPECT_EQ(manager->isEnabled(), armed);
        EXPECT_EQ(tap.isInstalled(), armed);
        EXPECT_EQ(edges.size(), armed ? 2u : 0u);
        if (armed) {
            EXPECT_EQ(tap.swallowed(), (KeyCombination{49, control | ModifierFlag::option}));
            sendAll({down(49, control | ModifierFlag::option), up(49, control)});
            EXPECT_EQ(edges.size(), 4u);
        }
    }
}

TEST_F(HotkeyManagerTest, StoredConfigurationDecodedOrDefault) {
    const QByteArray valid = HotkeyConfig::combo(49, control).toJson();
    // An absent value, incomplete or truncated JSON, and non-JSON bytes all fall back to the
    // default. A QString holding valid JSON is also refused because only a data value is read.
    // None of these cases rewrites the store.
    const QVariant cases[] = {
        QVariant(),
        QVariant(QByteArrayLiteral(R"({"kind":"combo","keyCode":9})")),
        QVariant(QByteArrayLiteral(R"({"kind":"combo","keyC)")),
        QVariant(QByteArrayLiteral("\x00\xff garbage")),
        QVariant(QString::fromUtf8(valid)), // a string is not a data value
    };
    for (const QVariant &stored : cases) {
        if (stored.isValid())
            suite.setObject(modeSwitchKey, stored);
        auto manager = modeSwitch();
        EXPECT_EQ(manager->config(), HotkeyConfig::combo(keyX, control)) << stored.toString().toStdString();
        EXPECT_EQ(suite.object(modeSwitchKey), stored);
    }
    // Stored as data, the same JSON is decoded and replaces the fallback.
    suite.setData(modeSwitchKey, valid);
    EXPECT_EQ(modeSwitch()->config(), HotkeyConfig::combo(49, control));
}

TEST_F(HotkeyManagerTest, LocalMonitorSwallowsMatchedKeysOfOwnWindows) {
    auto manager = modeSwitch();
    manager->startEventTap();
    ASSERT_TRUE(localMonitor.isInstalled());
    // The local monitor applies the same matching as the tap to the application's own key events.
    // The matched down and its up are swallowed even after control is let go, flagsChanged passes,
    // and a down with an extra modifier passes.
    EXPECT_EQ(localMonitor.send(down(keyX, control)), S);
    EXPECT_EQ(localMonitor.send(flagsChanged(0)), P);
    EXPECT_EQ(localMonitor.send(up(keyX, 0)), S);
    EXPECT_EQ(localMonitor.send(down(keyX, control | shift)), P);
    clock.runPending();
    EXPECT_EQ(edges, (std::vector<std::string>{"press", "release"}));
    manager->stopEventTap();
    EXPECT_FALSE(localMonitor.isInstalled());
}

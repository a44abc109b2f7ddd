// SPDX-License-Identifier: MIT
#include "app/PermissionsStepModel.h"

#include "app/AppState.h"
#include "dictation/MacPermissions.h"

// Both permission signals become changed, so every property derived from the flags is re-read.
PermissionsStepModel::PermissionsStepModel(MacPermissions &permissions, Clock &clock,
                                           std::function<void()> refreshPermissions,
                                           std::function<void()> continueToDashboard, bool isReturningUser,
                                           QObject *parent)
    : QObject(parent)
    , m_permissions(permissions)
    , m_clock(clock)
    , m_refreshPermissions(std::move(refreshPermissions))
    , m_continueToDashboard(std::move(continueToDashboard))
    , m_returningUser(isReturningUser) {
    connect(&m_permissions, &MacPermissions::micGrantedChanged, this, &PermissionsStepModel::changed);
    connect(&m_permissions, &MacPermissions::accessibilityGrantedChanged, this,
            &PermissionsStepModel::changed);
}

// The lambdas capture state by reference, so it must outlive this model.
PermissionsStepModel::PermissionsStepModel(AppState &state, Clock &clock, bool isReturningUser,
                                           QObject *parent)
    : PermissionsStepModel(
          state.permissions(), clock, [&state] { state.refreshPermissions(); },
          [&state] { state.continueToDashboard(); }, isReturningUser, parent) {}

// The pending tick's callback captures this, so it is cancelled before the model goes away.
PermissionsStepModel::~PermissionsStepModel() {
    m_tick.cancel();
}

// A function-local static, built on first call and shared by every instance.
const QList<PermissionsStepModel::Row> &PermissionsStepModel::rows() {
    static const QList<Row> list{
        {Permission::microphone, QStringLiteral("mic.fill"), QStringLiteral("Microphone"),
         QStringLiteral("So we can hear what you say.")},
        {Permission::accessibility, QStringLiteral("accessibility"), QStringLiteral("Accessibility"),
         QStringLiteral("Lets the hotkey work everywhere and type into any app.")},
    };
    return list;
}

QString PermissionsStepModel::title() const {
    return m_returningUser ? QStringLiteral("Restore access") : QStringLiteral("Give your voice access");
}

QString PermissionsStepModel::subtitle() const {
    return m_returningUser
               ? QStringLiteral("Before you continue, confirm that Quillora can hear you and type for "
                                "you. Your settings are saved.")
               : QStringLiteral("Quillora needs these to hear you and type for you.");
}

bool PermissionsStepModel::micGranted() const {
    return m_permissions.micGranted();
}

bool PermissionsStepModel::accessibilityGranted() const {
    return m_permissions.accessibilityGranted();
}

bool PermissionsStepModel::isGranted(Permission permission) const {
    return permission == Permission::microphone ? micGranted() : accessibilityGranted();
}

bool PermissionsStepModel::canContinue() const {
    return micGranted() && accessibilityGranted();
}

// The guard stops a second call from starting a second tick chain. Flags are re-read at once, then
// the one-second grid restarts from now with the count at zero.
void PermissionsStepModel::pageShown() {
    if (m_shown)
        return;
    m_shown = true;
    m_refreshPermissions();
    m_timerStart = m_clock.now();
    m_ticks = 0;
    scheduleTick();
}

void PermissionsStepModel::pageHidden() {
    // Drops the pending tick; the next pageShown starts a fresh grid.
    m_shown = false;
    m_tick.cancel();
}

void PermissionsStepModel::recheck() {
    m_refreshPermissions();
}

// Only asks the platform. The flags change later, through its signals or the next refresh.
void PermissionsStepModel::grant(Permission permission) {
    if (permission == Permission::microphone)
        m_permissions.requestMicrophone();
    else
        m_permissions.requestAccessibility();
}

void PermissionsStepModel::continueToDashboard() {
    // Ignored unless the user is returning and both permissions are held.
    if (m_returningUser && canContinue())
        m_continueToDashboard();
}

void PermissionsStepModel::scheduleTick() {
    // A repeating timer: each tick falls due on a fixed one-second grid from the start, so slow ticks
    // do not make the interval drift.
    ++m_ticks;
    // With the start at 100.0, the third tick falls due at 103.0. If now is 103.4, the delay is
    // clamped to 0 and the tick fires at once.
    const double due = m_timerStart + double(m_ticks) * refreshInterval;
    m_tick = m_clock.postAfter(qMax(0.0, due - m_clock.now()), [this] {
        // The next tick is scheduled first, so m_tick holds the new call before the refresh runs.
        scheduleTick();
        m_refreshPermissions();
    });
}

// SPDX-License-Identifier: MIT
#include "app/LaunchAtLoginController.h"
#include "platform/DefaultsStore.h"
#include "platform/DesktopWording.h"
#include "platform/StandardDefaultsKeys.h"

namespace {

// Built once when this file's statics are initialised; enable and the status text share it.
const QString moveFirst = DesktopWording::text(DesktopWording::Text::moveBeforeLaunchAtLogin);

// For example, failure("enable", "X") gives "Couldn’t enable automatic launch. X".
QString failure(const char *verb, const QString &description) {
    return QStringLiteral("Couldn’t ") + QString::fromLatin1(verb) + QStringLiteral(" automatic launch. ") +
           description;
}

} // namespace

// Reads the status once, so status() is meaningful before any refresh; nothing is emitted here.
LaunchAtLoginController::LaunchAtLoginController(DefaultsStore &standardDefaults, LoginItemService &service,
                                                 std::function<bool()> registrationAllowed, QObject *parent)
    : QObject(parent)
    , m_status(service.status())
    , m_defaults(standardDefaults)
    , m_service(service)
    , m_registrationAllowed(std::move(registrationAllowed)) {}

void LaunchAtLoginController::setErrorMessage(std::optional<QString> message) {
    // Equal values, two nullopts included, emit nothing.
    if (m_errorMessage == message)
        return;
    m_errorMessage = std::move(message);
    emit errorMessageChanged();
}

// Emits only when the service reports a different status. An enabled item clears any leftover
// error, since the failure it described no longer holds.
void LaunchAtLoginController::refreshLoginItemStatus() {
    const Status status = m_service.status();
    if (status != m_status) {
        m_status = status;
        emit statusChanged();
    }
    if (m_status == Status::enabled)
        setErrorMessage(std::nullopt);
}

// Returns without setting the configured flag when the switch is off or registration is not
// allowed, so a later launch can still try. Otherwise the flag is stored before the status check,
// so an item already enabled or awaiting approval also marks the first launch as done.
void LaunchAtLoginController::configureLoginItemOnFirstLaunch(bool enabled) {
    refreshLoginItemStatus();
    if (!enabled || !m_registrationAllowed() ||
        m_defaults.boolValue(StandardDefaultsKeys::launchAtLoginConfigured))
        return;
    m_defaults.setBool(StandardDefaultsKeys::launchAtLoginConfigured, true);
    if (m_status == Status::enabled || m_status == Status::requiresApproval)
        return;
    // Registers through the same path as the user's switch, which sets the flag again and clears
    // errors.
    setLaunchAtLogin(true);
}

// Any explicit choice marks the item as configured, so first-launch registration never overrides
// it. The old error is cleared and the status re-read, so enable and disable decide on the current
// status.
void LaunchAtLoginController::setLaunchAtLogin(bool enabled) {
    m_defaults.setBool(StandardDefaultsKeys::launchAtLoginConfigured, true);
    setErrorMessage(std::nullopt);
    refreshLoginItemStatus();
    if (enabled)
        enable();
    else
        disable();
}

void LaunchAtLoginController::enable() {
    // Registration is not allowed here: the move-first message is shown and the service is not
    // called.
    if (!m_registrationAllowed()) {
        setErrorMessage(moveFirst);
        return;
    }
    // Already registered and awaiting approval: registering again is skipped.
    if (m_status == Status::requiresApproval)
        return;
    if (m_status == Status::enabled) {
        refreshLoginItemStatus();
        return;
    }
    const std::optional<QString> error = m_service.registerItem();
    refreshLoginItemStatus();
    // An error is shown only if the refreshed status is still neither enabled nor
    // requiresApproval. A service error that left the item registered is ignored.
    if (error && m_status != Status::enabled && m_status != Status::requiresApproval)
        setErrorMessage(failure("enable", *error));
}

void LaunchAtLoginController::disable() {
    // Nothing is registered, so there is nothing to unregister; it only refreshes.
    if (m_status != Status::enabled && m_status != Status::requiresApproval) {
        refreshLoginItemStatus();
        return;
    }
    const std::optional<QString> error = m_service.unregisterItem();
    refreshLoginItemStatus();
    // An error counts only if the item is still not notRegistered after the refresh.
    if (error && m_status != Status::notRegistered)
        setErrorMessage(failure("disable", *error));
}

// Order of precedence: the last error, then the move-first message, then the text for the status.
QString LaunchAtLoginController::loginItemStatusText() const {
    if (m_errorMessage)
        return *m_errorMessage;
    if (!m_registrationAllowed())
        return moveFirst;
    switch (m_status) {
    case Status::notRegistered:
        return QStringLiteral("Turn this on to have Quillora ready after you restart and log in.");
    case Status::enabled:
        return QStringLiteral("Quillora will open automatically when you log in, including after a restart.");
    case Status::requiresApproval:
        return DesktopWording::text(DesktopWording::Text::loginItemRequiresApproval);
    case Status::notFound:
        return DesktopWording::text(DesktopWording::Text::loginItemNotFound);
    }
    // Reached only when the status is none of the four handled values.
    return DesktopWording::text(DesktopWording::Text::loginItemCheck);
}

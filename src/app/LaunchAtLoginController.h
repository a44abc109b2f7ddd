// SPDX-License-Identifier: MIT
#pragma once

#include "platform/LoginItemService.h"

#include <QObject>
#include <QString>
#include <functional>
#include <optional>

class DefaultsStore;

// The application's login item: its status, the last failure, the automatic first registration and
// the user's switch. Main thread only.
class LaunchAtLoginController final : public QObject {
    Q_OBJECT

public:
    using Status = LoginItemService::Status;

    // registrationAllowed is called each time it is needed and never cached, so its answer may
    // change while the app runs. The store and the service are held by reference and must outlive
    // the controller.
    LaunchAtLoginController(DefaultsStore &standardDefaults, LoginItemService &service,
                            std::function<bool()> registrationAllowed, QObject *parent = nullptr);
    Q_DISABLE_COPY_MOVE(LaunchAtLoginController)

    Status status() const { return m_status; }
    // The last failure or the move-first message. It is cleared by setLaunchAtLogin, and by a
    // refresh that finds the item enabled.
    const std::optional<QString> &errorMessage() const { return m_errorMessage; }
    bool registrationAllowed() const { return m_registrationAllowed(); }

    void refreshLoginItemStatus();
    void configureLoginItemOnFirstLaunch(bool enabled);
    void setLaunchAtLogin(bool enabled);
    QString loginItemStatusText() const;

signals:
    void statusChanged();
    void errorMessageChanged();

private:
    void setErrorMessage(std::optional<QString> message);
    void enable();
    void disable();

    // The service's status as last read, changed only by refreshLoginItemStatus.
    Status m_status;
    std::optional<QString> m_errorMessage;
    DefaultsStore &m_defaults;
    LoginItemService &m_service;
    std::function<bool()> m_registrationAllowed;
};

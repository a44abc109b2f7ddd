// SPDX-License-Identifier: MIT
#include "app/DashboardModel.h"
#include "account/AuthManager.h"
#include "account/KeychainStore.h"
#include "app/LaunchAtLoginController.h"
#include "dictation/MacPermissions.h"
#include "settings/SharedConfig.h"

DashboardModel::DashboardModel(Sources sources, QObject *parent)
    : QObject(parent)
    , m_sources(std::move(sources)) {
    LaunchAtLoginController *launch = &m_sources.launchAtLogin;
    connect(launch, &LaunchAtLoginController::statusChanged, this, &DashboardModel::changed);
    connect(launch, &LaunchAtLoginController::errorMessageChanged, this, &DashboardModel::changed);
    MacPermissions *permissions = &m_sources.permissions;
    connect(permissions, &MacPermissions::micGrantedChanged, this, &DashboardModel::changed);
    connect(permissions, &MacPermissions::accessibilityGrantedChanged, this, &DashboardModel::changed);
    connect(&m_sources.auth, &AuthManager::displayNameChanged, this, &DashboardModel::changed);
}

QString DashboardModel::statusText() const {
    return isRecording() ? QStringLiteral("Listening") : QStringLiteral("Ready to dictate");
}

QString DashboardModel::statusSymbol() const {
    return isRecording() ? QStringLiteral("waveform") : QStringLiteral("checkmark.circle");
}

QList<ActivityStats::Cell> DashboardModel::statCells() const {
    const qint64 total = m_sources.config.totalWords();
    const double monthlySaved = ActivityStats::timeSaved(m_sources.config.monthlyWords());
    // The words of this month are read again while the cells are built.
    return ActivityStats::cells(monthlySaved, ActivityStats::timeSaved(total), total,
                                m_sources.config.monthlyWords(), m_sources.locale);
}

bool DashboardModel::launchAtLoginOn() const {
    return m_sources.launchAtLogin.status() == LaunchAtLoginController::Status::enabled;
}

bool DashboardModel::launchAtLoginToggleEnabled() const {
    // An enabled item can always be switched off; a new one only where registration is allowed.
    return launchAtLoginOn() || m_sources.launchAtLogin.registrationAllowed();
}

QString DashboardModel::loginItemStatusText() const {
    return m_sources.launchAtLogin.loginItemStatusText();
}

bool DashboardModel::showsOpenLoginItems() const {
    return m_sources.launchAtLogin.status() == LaunchAtLoginController::Status::requiresApproval ||
           m_sources.launchAtLogin.errorMessage().has_value();
}

bool DashboardModel::micGranted() const {
    return m_sources.permissions.micGranted();
}

bool DashboardModel::accessibilityGranted() const {
    return m_sources.permissions.accessibilityGranted();
}

bool DashboardModel::showsPermissionRows() const {
    return !(micGranted() && accessibilityGranted());
}

bool DashboardModel::showsAccountRow() const {
    return m_sources.keychain.keychainRead(KeychainStore::sessionTokenAccount).has_value();
}

QString DashboardModel::accountText() const {
    return QStringLiteral("Signed in as ") + m_sources.auth.displayName();
}

void DashboardModel::pageShown() {
    m_sources.launchAtLogin.refreshLoginItemStatus();
    m_sources.permissions.refreshPermissions();
}

void DashboardModel::setLaunchAtLogin(bool enabled) {
    m_sources.launchAtLogin.setLaunchAtLogin(enabled);
    // A refused change leaves the status as it was; the switch must show it again.
    emit changed();
}

void DashboardModel::signOut() {
    m_sources.auth.clearLocalAccount();
    m_sources.signOutSession();
}

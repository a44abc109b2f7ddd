// SPDX-License-Identifier: MIT
#include "RootPages.h"
#include "AppState.h"
#include "CopyLatestModel.h"
#include "DashboardModel.h"
#include "DashboardView.h"
#include "DictationController.h"
#include "InstallLocation.h"
#include "InstallLocationGate.h"
#include "InstallLocationGateModel.h"
#include "KeychainStore.h"
#include "MacPermissions.h"
#include "MainWindow.h"
#include "SessionService.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QWidget>

RootPages::RootPages(Environment environment)
    : m_env(std::move(environment)) {
    AppState &state = m_env.state;
    m_router = std::make_unique<RootRouter>(RootRouter::Inputs{
        [this] { return m_env.installLocation.isInStableLocation(); },
        [&state] { return state.onboardingComplete(); },
        [&state] { return state.permissions().micGranted(); },
        [&state] { return state.permissions().accessibilityGranted(); },
        [&state] { return state.requiresPermissionSetup(); },
        [this] { return m_env.keychain.lookup(KeychainStore::sessionTokenAccount).status; },
    });
    RootRouter *router = m_router.get();
    for (auto signal : {&AppState::onboardingCompleteChanged, &AppState::requiresPermissionSetupChanged,
                        &AppState::stepChanged, &AppState::changed})
        QObject::connect(&state, signal, router, &RootRouter::reevaluate);
}

RootPages::~RootPages() = default;

std::unique_ptr<MainWindow> RootPages::makeWindow() {
    return std::make_unique<MainWindow>(
        *m_router, [this](RootRouter::Page page) { return build(page); },
        [this] { m_env.state.refreshPermissions(); });
}

QWidget *RootPages::build(RootRouter::Page page) {
    switch (page) {
    case RootRouter::Page::none:
        return nullptr;
    case RootRouter::Page::installGate:
        return installGate();
    case RootRouter::Page::dashboard:
        return dashboard();
    case RootRouter::Page::onboarding:
        return optional(m_env.onboarding);
    case RootRouter::Page::returningPermissions:
        return returningPermissions();
    }
    return nullptr;
}

QWidget *RootPages::optional(const std::function<QWidget *()> &builder) {
    return builder ? builder() : nullptr;
}

QWidget *RootPages::returningPermissions() {
    QWidget *step = optional(m_env.returningPermissions);
    return step ? returningPermissionsPage(step) : nullptr;
}

QWidget *RootPages::returningPermissionsPage(QWidget *step) {
    // Padded by 32, at most 540 wide with its padding, centred in the full width, scrolling.
    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("returningPermissions"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->viewport()->setAutoFillBackground(false);
    auto *page = new QWidget;
    auto *centring = new QHBoxLayout(page);
    centring->setContentsMargins(32, 32, 32, 32);
    step->setMaximumWidth(returningPermissionsWidth - 2 * 32);
    centring->addWidget(step, 0, Qt::AlignTop);
    scroll->setWidget(page);
    return scroll;
}

QWidget *RootPages::installGate() {
    auto *model = new InstallLocationGateModel(m_env.installLocation, m_env.revealBundle, m_env.quit);
    auto *gate = new InstallLocationGate(*model);
    model->setParent(gate);
    return gate;
}

QWidget *RootPages::dashboard() {
    AppState &state = m_env.state;
    auto *model = new DashboardModel({
        state.launchAtLogin(),
        state.permissions(),
        state.auth(),
        m_env.config,
        m_env.keychain,
        [&state] { return state.isRecording(); },
        [&state] { state.sessionService().signOut(); },
        [&state] { state.restartOnboarding(); },
        m_env.openLoginItems,
        m_env.versionText,
        QLocale(),
    });
    for (auto signal : {&AppState::isRecordingChanged, &AppState::statsVersionChanged, &AppState::stepChanged,
                        &AppState::changed})
        QObject::connect(&state, signal, model, &DashboardModel::reload);
    DictationController &dictation = state.dictation();
    auto *copyModel = new CopyLatestModel({
        [&dictation] { return dictation.lastOutput(); },
        m_env.copyToClipboard,
    });
    QObject::connect(&dictation, &DictationController::publishedChanged, copyModel,
                     &CopyLatestModel::outputChanged);
    return new DashboardView(model, copyModel, optional(m_env.dictationSettings),
                             optional(m_env.languageChoices));
}

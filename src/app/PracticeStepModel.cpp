// SPDX-License-Identifier: MIT
#include "app/PracticeStepModel.h"

#include "dictation/DictationController.h"
#include "dictation/HotkeyManager.h"
#include "dictation/HotkeyTexts.h"
#include "platform/DesktopWording.h"
#include "platform/Workspace.h"

#include <QCoreApplication>
#include <QPointer>

PracticeStepModel::PracticeStepModel(Environment environment, QObject *parent)
    : QObject(parent)
    , m_env(std::move(environment)) {
    // statusText, practiceStatus and isBusy all read through the controller, so its
    // publishedChanged is forwarded as statusChanged.
    connect(&m_env.dictation, &DictationController::publishedChanged, this,
            &PracticeStepModel::statusChanged);
    connect(&m_env.polishedHotkeys, &HotkeyManager::configChanged, this, &PracticeStepModel::hotkeyChanged);
    // The hotkey change also refreshes the status, because the ready hint in statusText contains
    // the keycaps.
    connect(&m_env.polishedHotkeys, &HotkeyManager::configChanged, this, &PracticeStepModel::statusChanged);
}

PracticeStepModel::~PracticeStepModel() {
    // A model destroyed while its page is shown still cancels the practice session and clears the
    // controller's hooks.
    pageHidden();
}

QString PracticeStepModel::statusText() const {
    // An empty controller status falls back to the ready hint naming the current keycaps.
    if (!practiceStatus().isEmpty())
        return practiceStatus();
    return QStringLiteral("Ready - hold ") + hotkeyKeycaps() + QStringLiteral(" to try it.");
}

const QString &PracticeStepModel::practiceStatus() const {
    return m_env.dictation.practiceStatus();
}

bool PracticeStepModel::isBusy() const {
    return m_env.dictation.isBusy();
}

QString PracticeStepModel::hotkeyKeycaps() const {
    return HotkeyTexts::hotkeyKeycaps(m_env.polishedHotkeys.config(), m_env.layout);
}

QString PracticeStepModel::pressTitle() const {
    return QStringLiteral("Press and hold ") + hotkeyKeycaps();
}

QString PracticeStepModel::pressDetail() const {
    // Only the fn kind gets the platform's wording naming the layout's hold key. Every other kind
    // gets the generic sentence.
    return m_env.polishedHotkeys.config().kind == HotkeyConfig::Kind::fn
               ? DesktopWording::text(DesktopWording::Text::holdKeyDetail,
                                      HotkeyTexts::holdKeyName(m_env.layout))
               : QStringLiteral("Use your saved hold-to-talk shortcut.");
}

QString PracticeStepModel::releaseTitle() const {
    return QStringLiteral("Release ") + hotkeyKeycaps();
}

QString PracticeStepModel::keycapLabel() const {
    return HotkeyTexts::hotkeyDisplayName(m_env.polishedHotkeys.config(), m_env.layout);
}

void PracticeStepModel::pageShown() {
    attachPracticeHooks();
    // Holding the token marks the page as shown. pageHidden, mainWindowWillClose and
    // mainWindowDidBecomeKey all test it.
    m_activations = m_env.activations.observeActivations(
        [this](const RunningApplication &application) { applicationActivated(application); });
}

void PracticeStepModel::pageHidden() {
    // Without a token the page is not shown and there is nothing to undo. This also makes the
    // destructor's call harmless after an earlier hide.
    if (!m_activations)
        return;
    m_activations.reset();
    detachPracticeHooks();
}

void PracticeStepModel::mainWindowWillClose() {
    if (!m_activations)
        return;
    // Unlike pageHidden, the token is kept. The page still counts as shown, so
    // mainWindowDidBecomeKey can attach the hooks again.
    m_env.dictation.cancelPracticeSession();
    clearHooks();
}

void PracticeStepModel::mainWindowDidBecomeKey() {
    // Hooks are attached again only while the page is shown.
    if (m_activations)
        attachPracticeHooks();
}

void PracticeStepModel::attachPracticeHooks() {
    // The hooks capture a QPointer to the field rather than this. Once the field is destroyed, the
    // context hook returns an empty string and the output hook drops the text.
    const QPointer<PracticeFieldModel> field(&m_field);
    // Assigning replaces any earlier hooks, so attaching twice leaves the same pair in place.
    m_env.dictation.practiceContext = [field] {
        return field ? field->captureSelectionAndText() : QString();
    };
    m_env.dictation.practiceOutput = [field](const QString &text) {
        if (field)
            field->insertAtCapturedSelection(text);
    };
}

void PracticeStepModel::detachPracticeHooks() {
    // Unlike pageHidden, this leaves the activation token and thus the shown state untouched.
    m_env.dictation.cancelPracticeSession();
    clearHooks();
}

void PracticeStepModel::clearHooks() {
    m_env.dictation.practiceOutput = nullptr;
    m_env.dictation.practiceContext = nullptr;
}

void PracticeStepModel::applicationActivated(const RunningApplication &application) {
    // Only the session ends; the hooks stay for the next dictation here.
    if (application.processId != QCoreApplication::applicationPid())
        m_env.dictation.cancelPracticeSession();
}

void PracticeStepModel::clearAndTryAgain() {
    m_field.clearPracticeField();
    // An empty status makes statusText fall back to the ready hint.
    m_env.dictation.setPracticeStatus({});
}

void PracticeStepModel::openHowTo() {
    // An invalid or scheme-less website, such as an empty URL, opens nothing.
    if (m_env.website.isValid() && !m_env.website.scheme().isEmpty())
        m_env.workspace.openURL(m_env.website);
}

// SPDX-License-Identifier: MIT
#include "PageGallery.h"

#include "FakeProcessLauncher.h"
#include "Wait.h"
#include "app/DictationSettingsModel.h"
#include "app/InstallLocation.h"
#include "app/InstallLocationGateModel.h"
#include "app/LanguageChoicesModel.h"
#include "app/OnboardingModel.h"
#include "app/PermissionsStepModel.h"
#include "app/PracticeStepModel.h"
#include "platform/BundleLocation.h"
#include "ui/DashboardView.h"
#include "ui/DictationSettings.h"
#include "ui/InstallLocationGate.h"
#include "ui/LanguageChoices.h"
#include "ui/LanguagePickerSheet.h"
#include "ui/OnboardingPages.h"
#include "ui/OnboardingView.h"
#include "ui/PermissionsStep.h"
#include "ui/ProviderSignInButton.h"
#include "ui/ReturningPermissionsPage.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QTest>
#include <memory>

namespace {

using Step = OnboardingModel::Step;

const QList<SpeechLanguage> catalogue{
    {QStringLiteral("en"), QStringLiteral("English")}, {QStringLiteral("fr"), QStringLiteral("French")},
    {QStringLiteral("de"), QStringLiteral("German")},  {QStringLiteral("pt"), QStringLiteral("Portuguese")},
    {QStringLiteral("zh"), QStringLiteral("Chinese")}, {QStringLiteral("es"), QStringLiteral("Spanish")},
};

// An AppImage on a read-only volume, with no installed copy.
struct ReadOnlyBundle final : BundleLocation {
    QString bundlePath() const override { return QStringLiteral("/nonexistent/Quillora.AppImage"); }
    bool isApplicationBundle() const override { return true; }
    std::optional<bool> isOnReadOnlyVolume() const override { return true; }
    QString installedLocation() const override {
        return QStringLiteral("/nonexistent/Applications/Q.AppImage");
    }
};

} // namespace

struct PageGallery::Gate {
    ReadOnlyBundle bundle;
    FakeProcessLauncher launcher;
    InstallLocation location{bundle, launcher, [] {}};
};

PageGallery::PageGallery()
    : m_gate(std::make_unique<Gate>()) {
    m_dictation.ownWindows.active = true;
    m_dashboard.config.applyServerUsage(1234567, 3467);
    m_dashboard.grant(true, true);
}

PageGallery::~PageGallery() = default;

QStringList PageGallery::pageNames() {
    return {QStringLiteral("signIn"),
            QStringLiteral("signInCode"),
            QStringLiteral("permissions"),
            QStringLiteral("language"),
            QStringLiteral("picker"),
            QStringLiteral("practice"),
            QStringLiteral("dashboard"),
            QStringLiteral("dashboardLatest"),
            QStringLiteral("returningPermissions"),
            QStringLiteral("installGate")};
}

std::unique_ptr<QWidget> PageGallery::show(const QString &name, int width) {
    std::unique_ptr<QWidget> page(build(name));
    if (!qobject_cast<LanguagePickerSheet *>(page.get()))
        page->resize(width, 800);
    page->show();
    if (name == u"signInCode")
        sendCode(*page);
    // Layouts that follow the width settle over a few passes of the event loop.
    for (int pass = 0; pass < 3; ++pass)
        QCoreApplication::processEvents();
    return page;
}

QWidget *PageGallery::build(const QString &name) {
    if (name == u"signIn" || name == u"signInCode")
        return onboarding(int(Step::signIn));
    if (name == u"permissions")
        return onboarding(int(Step::permissions));
    if (name == u"language")
        return onboarding(int(Step::language));
    if (name == u"practice")
        return onboarding(int(Step::configure));
    if (name == u"picker")
        return new LanguagePickerSheet(catalogue, {QStringLiteral("fr")});
    if (name == u"dashboard" || name == u"dashboardLatest")
        return dashboard(name == u"dashboardLatest");
    if (name == u"returningPermissions")
        return returningPermissions();
    return installGate();
}

QWidget *PageGallery::onboarding(int step) {
    auto *model = new OnboardingModel;
    model->setStep(Step(step));
    const auto pages = std::make_shared<const OnboardingPages>(OnboardingPages::Environment{
        m_signIn.auth, *m_signIn.session, m_signIn.consentWriter(), m_signIn.workspace,
        m_dictation.permissions, m_dictation.clock, [this] { m_dictation.permissions.refreshPermissions(); },
        [this] { return new LanguageChoicesModel(catalogue, {}, m_signIn.config); },
        [this] {
            return new PracticeStepModel({m_dictation.controller, m_hotkeys.polished, m_layout,
                                          m_dictation.workspace, m_activations,
                                          QUrl(QStringLiteral("https://q.example/"))});
        }});
    auto *view = new OnboardingView(*model, [pages](Step shown, OnboardingModel &onboarding) {
        return pages->create(shown, onboarding);
    });
    model->setParent(view);
    return view;
}

void PageGallery::sendCode(QWidget &page) {
    page.findChild<QCheckBox *>(QStringLiteral("termsCheckBox"))->click();
    QTest::keyClicks(page.findChild<QLineEdit *>(QStringLiteral("emailField")),
                     QStringLiteral("a.rather.long.address@example.com"));
    m_signIn.server.enqueue({200, QByteArrayLiteral("{}")});
    page.findChild<ProviderSignInButton *>(QStringLiteral("sendCodeButton"))->click();
    waitUntil([&] { return page.findChild<QWidget *>(QStringLiteral("codeForm"))->isVisible(); });
}

QWidget *PageGallery::dashboard(bool withLatest) {
    m_dashboard.output = withLatest ? std::optional<FormattedText>(FormattedText{
                                          QStringLiteral("See you at noon, and bring the drawings for the "
                                                         "garden along."),
                                          QString()})
                                    : std::nullopt;
    auto *languages = new LanguageChoicesModel(catalogue, {}, m_dashboard.config);
    auto *choices = new LanguageChoices(*languages, true);
    languages->setParent(choices);
    auto *settings = new DictationSettings(
        new DictationSettingsModel(m_hotkeys, m_hotkeys.managerMonitor, m_layout, m_motion));
    return new DashboardView(new DashboardModel(m_dashboard.sources()),
                             new CopyLatestModel(m_dashboard.copyInputs()), settings, choices);
}

QWidget *PageGallery::returningPermissions() {
    m_dictation.trust.trusted = false;
    auto *model = new PermissionsStepModel(
        m_dictation.permissions, m_dictation.clock, [this] { m_dictation.permissions.refreshPermissions(); },
        [] {}, true);
    auto *step = new PermissionsStep(*model);
    model->setParent(step);
    return new ReturningPermissionsPage(step);
}

QWidget *PageGallery::installGate() {
    auto *model = new InstallLocationGateModel(
        m_gate->location, [] {}, [] {});
    auto *gate = new InstallLocationGate(*model);
    model->setParent(gate);
    return gate;
}

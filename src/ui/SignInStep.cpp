// SPDX-License-Identifier: MIT
#include "ui/SignInStep.h"
#include "app/SignInModel.h"
#include "ui/EmailSignInView.h"
#include "ui/PlainLabel.h"
#include "ui/ProviderSignInButton.h"
#include "ui/StepScaffold.h"
#include "ui/TermsAgreementRow.h"

#include <QHBoxLayout>
#include <QHideEvent>
#include <QIcon>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

namespace {

constexpr qreal captionSize = 10;

} // namespace

const QString SignInStep::subtitle =
    QStringLiteral("Your voice. In any app. Sign in so your activity follows you to every device.");

SignInStep::SignInStep(SignInModel *model, QWidget *parent)
    : QWidget(parent)
    , m_model(model) {
    setObjectName(QStringLiteral("signInStep"));
    m_model->setParent(this);
    auto *frame = new QVBoxLayout(this);
    frame->setContentsMargins(0, 0, 0, 0);
    frame->addWidget(new StepScaffold(QStringLiteral("Welcome to Quillora"), subtitle, true, makeContent()));
    connect(m_model, &SignInModel::changed, this, &SignInStep::refresh);
    refresh();
}

SignInStep::~SignInStep() {
    // The model withdraws consent as it goes, after the widgets that show it.
    m_model->disconnect();
}

QWidget *SignInStep::makeContent() {
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    m_terms = new TermsAgreementRow;
    connect(m_terms, &TermsAgreementRow::agreedChanged, m_model, &SignInModel::setAgreedToTerms);
    connect(m_terms, &TermsAgreementRow::termsRequested, m_model, &SignInModel::openTerms);
    connect(m_terms, &TermsAgreementRow::privacyRequested, m_model, &SignInModel::openPrivacy);
    column->addWidget(m_terms);
    column->addWidget(new EmailSignInView(*m_model));

    m_google = new ProviderSignInButton(QString(), QStringLiteral("Continue with Google"),
                                        QColor::fromRgbF(0.95f, 0.95f, 0.95f), Qt::black);
    m_google->setObjectName(QStringLiteral("googleButton"));
    m_google->setIcon(QIcon(QStringLiteral(":/images/GoogleLogo.svg")));
    connect(m_google, &QPushButton::clicked, m_model, &SignInModel::startGoogleSignIn);
    column->addWidget(m_google);

    m_waiting = new QWidget;
    m_waiting->setObjectName(QStringLiteral("waitingRow"));
    auto *waitingRow = new QHBoxLayout(m_waiting);
    waitingRow->setContentsMargins(0, 4, 0, 4);
    waitingRow->setSpacing(8);
    auto *spinner = new QProgressBar;
    spinner->setObjectName(QStringLiteral("waitingIndicator"));
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    spinner->setFixedSize(48, 8);
    m_waitingText =
        makePlainLabel(QStringLiteral("waitingText"), captionSize, QFont::Normal, secondaryTextColor(*this));
    m_waitingText->setWordWrap(false);
    waitingRow->addStretch(1);
    waitingRow->addWidget(spinner);
    waitingRow->addWidget(m_waitingText);
    waitingRow->addStretch(1);
    column->addWidget(m_waiting);

    m_error = makePlainLabel(QStringLiteral("signInError"), captionSize, QFont::Normal, Qt::red);
    m_error->setAlignment(Qt::AlignHCenter);
    column->addWidget(m_error);
    return content;
}

void SignInStep::refresh() {
    m_terms->setAgreed(m_model->agreedToTerms());
    m_google->setEnabled(m_model->googleEnabled());
    m_waiting->setVisible(m_model->waiting());
    m_waitingText->setText(m_model->waitingText());
    const QString error = m_model->errorMessage();
    m_error->setText(error);
    m_error->setVisible(!error.isEmpty());
}

void SignInStep::showEvent(QShowEvent *event) {
    m_model->appear();
    QWidget::showEvent(event);
}

void SignInStep::hideEvent(QHideEvent *event) {
    // A minimised window still shows the page; only a real hide (the window closed, the step left) counts.
    if (!event->spontaneous())
        m_model->disappear();
    QWidget::hideEvent(event);
}

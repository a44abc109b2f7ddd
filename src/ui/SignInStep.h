// SPDX-License-Identifier: MIT
#pragma once

#include <QWidget>

class ProviderSignInButton;
class QLabel;
class SignInModel;
class TermsAgreementRow;

// The first onboarding page: consent to the terms, then sign-in by a mailed code or with Google.
class SignInStep final : public QWidget {
    Q_OBJECT

public:
    static const QString subtitle;

    // Takes ownership of `model`.
    explicit SignInStep(SignInModel *model, QWidget *parent = nullptr);
    ~SignInStep() override;

    SignInModel &model() const { return *m_model; }

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QWidget *makeContent();
    void refresh();

    SignInModel *m_model;
    TermsAgreementRow *m_terms;
    ProviderSignInButton *m_google;
    QWidget *m_waiting;
    QLabel *m_waitingText;
    QLabel *m_error;
};

// SPDX-License-Identifier: MIT
#pragma once

#include <QWidget>

class MacInputField;
class ProviderSignInButton;
class QLabel;
class SignInModel;

// The e-mail road of the sign-in page: the address form, then the form for the code that was mailed.
class EmailSignInView final : public QWidget {
    Q_OBJECT

public:
    explicit EmailSignInView(SignInModel &model, QWidget *parent = nullptr);

    // The placeholder of the address field.
    static const QString examplePlaceholder;

private:
    QWidget *makeAddressForm();
    QWidget *makeCodeForm();
    void refresh();

    SignInModel &m_model;
    QWidget *m_addressForm;
    QWidget *m_codeForm;
    MacInputField *m_email;
    ProviderSignInButton *m_send;
    QLabel *m_prompt;
    MacInputField *m_code;
    ProviderSignInButton *m_verify;
};

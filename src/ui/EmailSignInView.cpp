// SPDX-License-Identifier: MIT
#include "ui/EmailSignInView.h"
#include "app/SignInModel.h"
#include "overlay/views/BrandFonts.h"
#include "overlay/views/ColorConversion.h"
#include "style/MacStyleColors.h"
#include "ui/MacInputField.h"
#include "ui/PlainLabel.h"
#include "ui/ProviderSignInButton.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr qreal captionSize = 10;

QVBoxLayout *formColumn(QWidget *form) {
    auto *column = new QVBoxLayout(form);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    return column;
}

ProviderSignInButton *accentButton(const QString &name, const QString &symbol, const QString &title) {
    auto *button = new ProviderSignInButton(symbol, title, toQColor(macAccent()), Qt::white);
    button->setObjectName(name);
    return button;
}

} // namespace

const QString EmailSignInView::examplePlaceholder = QStringLiteral("you@example.com");

EmailSignInView::EmailSignInView(SignInModel &model, QWidget *parent)
    : QWidget(parent)
    , m_model(model) {
    setObjectName(QStringLiteral("emailSignInView"));
    auto *column = formColumn(this);
    m_addressForm = makeAddressForm();
    m_codeForm = makeCodeForm();
    column->addWidget(m_addressForm);
    column->addWidget(m_codeForm);
    connect(&m_model, &SignInModel::changed, this, &EmailSignInView::refresh);
    refresh();
}

QWidget *EmailSignInView::makeAddressForm() {
    auto *form = new QWidget;
    form->setObjectName(QStringLiteral("addressForm"));
    auto *column = formColumn(form);
    auto *label = makePlainLabel(QStringLiteral("emailLabel"), 13, QFont::DemiBold,
                                 palette().color(QPalette::WindowText));
    label->setText(QStringLiteral("Email"));
    column->addWidget(label);

    m_email = new MacInputField;
    m_email->setObjectName(QStringLiteral("emailField"));
    m_email->setAccessibleName(QStringLiteral("Email"));
    m_email->setPlaceholderText(examplePlaceholder);
    // An address, for input methods: no capitals or predictions.
    m_email->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase |
                                 Qt::ImhNoPredictiveText);
    // Typed, pasted or set through assistive technology alike.
    connect(m_email, &QLineEdit::textChanged, &m_model, &SignInModel::setEmail);
    column->addWidget(m_email);

    m_send = accentButton(QStringLiteral("sendCodeButton"), QStringLiteral("envelope.fill"), QString());
    connect(m_send, &QPushButton::clicked, &m_model, &SignInModel::sendCode);
    column->addWidget(m_send);
    return form;
}

QWidget *EmailSignInView::makeCodeForm() {
    auto *form = new QWidget;
    form->setObjectName(QStringLiteral("codeForm"));
    auto *column = formColumn(form);
    m_prompt =
        makePlainLabel(QStringLiteral("codePrompt"), captionSize, QFont::Normal, secondaryTextColor(*this));
    m_prompt->setAlignment(Qt::AlignHCenter);
    column->addWidget(m_prompt);
    auto *label = makePlainLabel(QStringLiteral("codeLabel"), 13, QFont::DemiBold,
                                 palette().color(QPalette::WindowText));
    label->setText(QStringLiteral("6-digit code"));
    column->addWidget(label);

    m_code = new MacInputField;
    m_code->setObjectName(QStringLiteral("codeField"));
    m_code->setAccessibleName(QStringLiteral("6-digit code"));
    m_code->setPlaceholderText(QStringLiteral("123456"));
    m_code->setFont(systemFont(20, QFont::Normal));
    m_code->setInputMethodHints(Qt::ImhDigitsOnly | Qt::ImhNoPredictiveText);
    connect(m_code, &QLineEdit::textChanged, &m_model, &SignInModel::setCode);
    column->addWidget(m_code);

    m_verify =
        accentButton(QStringLiteral("verifyCodeButton"), QStringLiteral("checkmark.circle.fill"), QString());
    connect(m_verify, &QPushButton::clicked, &m_model, &SignInModel::verifyCode);
    column->addWidget(m_verify);

    auto *other = makePlainButton(QStringLiteral("differentEmailButton"),
                                  QStringLiteral("Use a different email"), secondaryTextColor(*this));
    other->setFont(systemFont(captionSize, QFont::Normal));
    connect(other, &QPushButton::clicked, &m_model, &SignInModel::useDifferentEmail);
    column->addWidget(other, 0, Qt::AlignHCenter);
    return form;
}

void EmailSignInView::refresh() {
    m_addressForm->setVisible(!m_model.codeSent());
    m_codeForm->setVisible(m_model.codeSent());
    if (m_email->text() != m_model.email()) {
        const QSignalBlocker quiet(m_email);
        m_email->setText(m_model.email());
    }
    m_send->setTitle(m_model.sendTitle());
    m_send->setEnabled(m_model.sendEnabled());
    m_prompt->setText(m_model.codePrompt());
    if (m_code->text() != m_model.code()) {
        const QSignalBlocker quiet(m_code);
        const int cursor = m_code->cursorPosition();
        m_code->setText(m_model.code());
        m_code->setCursorPosition(std::min(cursor, int(m_model.code().size())));
    }
    m_verify->setTitle(m_model.verifyTitle());
    m_verify->setEnabled(m_model.verifyEnabled());
}

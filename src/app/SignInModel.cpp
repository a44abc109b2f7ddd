// SPDX-License-Identifier: MIT
#include "app/SignInModel.h"
#include "account/AuthManager.h"
#include "account/SessionService.h"
#include "platform/Workspace.h"

#include <QChar>

namespace {

// Spaces and tabs, as the address is trimmed before it is checked and sent; line breaks stay.
bool isHorizontalSpace(QChar character) {
    // A tab is checked on its own because its Unicode category is a control, not Separator_Space.
    // Line breaks are controls too, so they are not trimmed.
    return character == u'\t' || character.category() == QChar::Separator_Space;
}

QString trimmedAddress(const QString &email) {
    qsizetype begin = 0;
    qsizetype end = email.size();
    while (begin < end && isHorizontalSpace(email[begin]))
        ++begin;
    while (end > begin && isHorizontalSpace(email[end - 1]))
        --end;
    return email.mid(begin, end - begin);
}

} // namespace

SignInModel::SignInModel(Environment environment, QObject *parent)
    : QObject(parent)
    , m_env(std::move(environment))
    , m_auth(&m_env.auth)
    , m_session(&m_env.session) {
    // Busy and error changes of either service all emit the single changed signal, because every
    // derived property reads them.
    for (const auto signal : {&AuthManager::inFlightChanged, &AuthManager::errorMessageChanged})
        connect(m_auth, signal, this, &SignInModel::changed);
    for (const auto signal : {&SessionService::inFlightChanged, &SessionService::errorMessageChanged})
        connect(m_session, signal, this, &SignInModel::changed);
}

SignInModel::~SignInModel() {
    disappear();
}

bool SignInModel::isPlausibleEmail(const QString &email) {
    const QString address = trimmedAddress(email);
    // After trimming, any inner whitespace, including line breaks, rejects the address.
    const bool hasSpace = std::any_of(address.cbegin(), address.cend(), [](QChar c) { return c.isSpace(); });
    return address.contains(u'@') && address.contains(u'.') && address.toUcs4().size() > 4 && !hasSpace;
}

QString SignInModel::sanitizeVerificationCode(const QString &code) {
    QString digits;
    for (const char32_t character : code.toUcs4()) {
        // Digits beyond the sixth are dropped.
        if (digits.size() == codeLength)
            break;
        // Digits of any script are mapped by value to ASCII. For example, an Arabic-Indic or
        // full-width three becomes "3".
        if (QChar::category(character) == QChar::Number_DecimalDigit)
            digits.append(QChar(u'0' + QChar::digitValue(character)));
    }
    return digits;
}

bool SignInModel::googleEnabled() const {
    return m_agreedToTerms && !authInFlight() && !sessionInFlight();
}

bool SignInModel::sendEnabled() const {
    // A running Google sign-in does not block sending; only session work does.
    return m_agreedToTerms && isPlausibleEmail(m_email) && !sessionInFlight();
}

QString SignInModel::sendTitle() const {
    return sessionInFlight() ? QStringLiteral("Sending...") : QStringLiteral("Send me a code");
}

bool SignInModel::verifyEnabled() const {
    return m_agreedToTerms && m_code.size() == codeLength && !sessionInFlight();
}

QString SignInModel::verifyTitle() const {
    return sessionInFlight() ? QStringLiteral("Verifying...") : QStringLiteral("Verify and sign in");
}

QString SignInModel::codePrompt() const {
    return QStringLiteral("Enter the 6-digit code sent to ") + trimmedAddress(m_email) + u'.';
}

bool SignInModel::waiting() const {
    return authInFlight() || sessionInFlight();
}

QString SignInModel::waitingText() const {
    return sessionInFlight() ? QStringLiteral("Finishing sign in…") : QStringLiteral("Waiting for Google…");
}

QString SignInModel::errorMessage() const {
    // An auth error takes precedence over the session's error text.
    if (m_auth && m_auth->errorMessage())
        return *m_auth->errorMessage();
    return m_session ? m_session->errorMessageText() : QString();
}

void SignInModel::setAgreedToTerms(bool agreed) {
    if (agreed == m_agreedToTerms)
        return;
    m_agreedToTerms = agreed;
    // Unchecking also withdraws consent and drops any exchange. Checking only records the consent.
    m_env.writeConsent(agreed);
    if (!agreed)
        withdrawConsent();
    emit changed();
}

void SignInModel::setEmail(const QString &email) {
    // std::exchange returns the old value, so changed fires only for a different address.
    if (std::exchange(m_email, email) != email)
        emit changed();
}

void SignInModel::setCode(const QString &code) {
    const QString sanitized = sanitizeVerificationCode(code);
    // Also fires when sanitising altered the input, even if the stored code is unchanged. For
    // example, with "123" stored, typing "123a" keeps "123", but changed still fires so the field
    // shows the sanitised code again.
    if (std::exchange(m_code, sanitized) != sanitized || sanitized != code)
        emit changed();
}

void SignInModel::startGoogleSignIn() {
    if (m_auth)
        m_auth->startGoogleSignIn();
}

void SignInModel::sendCode() {
    // These are the same guards as sendEnabled, so a call made while the button is disabled does
    // nothing.
    if (!m_agreedToTerms || !isPlausibleEmail(m_email) || sessionInFlight())
        return;
    // The auth error is cleared because errorMessage prefers it over the session's. Otherwise an
    // old Google error would hide the outcome of this request.
    m_auth->clearErrorMessage();
    requestCode(trimmedAddress(m_email));
}

void SignInModel::verifyCode() {
    if (!m_agreedToTerms || sessionInFlight())
        return;
    m_auth->clearErrorMessage();
    verify(trimmedAddress(m_email), m_code);
}

void SignInModel::useDifferentEmail() {
    // This returns to the address form and discards the typed code and the session's error.
    m_codeSent = false;
    m_code.clear();
    if (m_session)
        m_session->setErrorMessage(std::nullopt);
    emit changed();
}

void SignInModel::openTerms() {
    m_env.workspace.openURL(m_env.termsURL);
}

void SignInModel::openPrivacy() {
    m_env.workspace.openURL(m_env.privacyURL);
}

void SignInModel::disappear() {
    // Only the first call after appear resets anything. Repeated calls, and the destructor on a
    // page never shown, do nothing.
    if (!std::exchange(m_shown, false))
        return;
    // Bumping the counter makes any code request still awaiting its answer ignore it, so a
    // re-shown page does not jump to the code form.
    ++m_showing;
    m_env.writeConsent(false);
    withdrawConsent();
    m_agreedToTerms = false;
    m_codeSent = false;
    m_email.clear();
    m_code.clear();
    emit changed();
}

// The address is taken by value, so the coroutine frame holds its own copy across the suspension.
QCoro::Task<> SignInModel::requestCode(QString address) {
    const QPointer<SignInModel> self(this);
    const int showing = m_showing;
    const bool sent = co_await m_session->requestEmailCode(address);
    // After the await, self may be null if the model was destroyed, or the showing may differ if
    // the page left in between. In either case codeSent stays unchanged.
    if (sent && self && self->m_showing == showing) {
        self->m_codeSent = true;
        emit self->changed();
    }
}

QCoro::Task<> SignInModel::verify(QString address, QString code) {
    // The session client stores the token and reports the session; the page only waits.
    co_await m_session->verifyEmailCode(address, code);
}

void SignInModel::withdrawConsent() {
    if (m_session) {
        // Advancing the session generation and clearing the busy flag resets waiting() and the
        // Sending/Verifying titles at once.
        m_session->advanceSessionGeneration();
        m_session->setInFlight(false);
    }
    if (m_auth)
        m_auth->cancelGoogleSignIn();
}

bool SignInModel::sessionInFlight() const {
    // A destroyed session service counts as not busy.
    return m_session && m_session->inFlight();
}

bool SignInModel::authInFlight() const {
    return m_auth && m_auth->inFlight();
}

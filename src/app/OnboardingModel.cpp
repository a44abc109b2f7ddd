// SPDX-License-Identifier: MIT
#include "app/OnboardingModel.h"

#include <QStringList>
#include <utility>

OnboardingModel::OnboardingModel(QObject *parent)
    : QObject(parent) {}

QList<OnboardingModel::Pill> OnboardingModel::pills(Step current, bool micGranted,
                                                    bool accessibilityGranted) {
    // Access is hidden once both permissions are granted, unless it is the current step. For
    // example, with both granted on language the pills are Sign in, Language, Try it, numbered 1
    // to 3.
    QList<std::pair<Step, QString>> shown{{Step::signIn, QStringLiteral("Sign in")}};
    if (!(micGranted && accessibilityGranted) || current == Step::permissions)
        shown.append({Step::permissions, QStringLiteral("Access")});
    shown.append({Step::language, QStringLiteral("Language")});
    shown.append({Step::configure, QStringLiteral("Try it")});

    QList<Pill> pills;
    for (const auto &[step, title] : shown)
        pills.append({step, title, int(pills.size()) + 1, step < current, step == current});
    return pills;
}

QString OnboardingModel::headerText(const QList<Pill> &pills) {
    QStringList parts;
    for (const Pill &pill : pills)
        parts.append((pill.passed ? QStringLiteral("✓") : QString::number(pill.number)) + u' ' + pill.title);
    return parts.join(QStringLiteral(", "));
}

bool OnboardingModel::footerVisible() const {
    // Sign in and any other step show no footer.
    return m_step == Step::permissions || m_step == Step::language || m_step == Step::configure;
}

bool OnboardingModel::backVisible() const {
    if (m_step == Step::configure)
        return true;
    // Back from language appears only while a permission is missing, which is when the Access step
    // is among the pills.
    return m_step == Step::language && !(m_micGranted && m_accessibilityGranted);
}

QString OnboardingModel::continueTitle() const {
    return m_step == Step::configure ? QStringLiteral("Go to dashboard") : QStringLiteral("Continue");
}

int OnboardingModel::continueMinimumLabelWidth() const {
    // The longer "Go to dashboard" label gets the larger minimum, 158 against 118.
    return m_step == Step::configure ? 158 : 118;
}

bool OnboardingModel::continueEnabled() const {
    if (m_busy)
        return false;
    // Busy disables Continue on every step. On permissions it also needs both grants.
    return m_step != Step::permissions || (m_micGranted && m_accessibilityGranted);
}

void OnboardingModel::setStep(Step step) {
    update(m_step, step);
}

void OnboardingModel::setPermissions(bool micGranted, bool accessibilityGranted) {
    // Both flags are stored and one changed signal covers them.
    const bool differs = m_micGranted != micGranted || m_accessibilityGranted != accessibilityGranted;
    m_micGranted = micGranted;
    m_accessibilityGranted = accessibilityGranted;
    if (differs)
        emit changed();
}

void OnboardingModel::setBusy(bool busy) {
    update(m_busy, busy);
}

void OnboardingModel::setOfferedWidth(int width) {
    // Emits only when the width crosses 800: 700 to 790 stays silent, 790 to 800 emits.
    const bool wasWide = practiceWide();
    m_offeredWidth = width;
    if (practiceWide() != wasWide)
        emit changed();
}

void OnboardingModel::continueForward() {
    // configure is the last step, so Continue finishes instead of advancing.
    if (m_step == Step::configure)
        emit finishRequested();
    else
        emit advanceRequested();
}

template <typename T> void OnboardingModel::update(T &field, T value) {
    // std::exchange stores the new value and returns the old one, so changed is emitted only when
    // they differ.
    if (std::exchange(field, value) != value)
        emit changed();
}

// SPDX-License-Identifier: MIT
#include "app/RootRouter.h"

RootRouter::RootRouter(Inputs inputs, QObject *parent)
    : QObject(parent)
    , m_inputs(std::move(inputs)) {
    // While the keyring is unavailable at construction, page stays none until a later reevaluate
    // gets an answer.
    reevaluate();
}

RootRouter::Page RootRouter::route(const Inputs &inputs) {
    if (!inputs.isInStableLocation())
        return Page::installGate;
    // One read of the keyring decides every rule of this evaluation.
    const Keychain::Lookup::Status token = inputs.sessionToken();
    if (token == Keychain::Lookup::Status::unavailable)
        return Page::none;
    // Every status other than found or unavailable counts as signed out.
    const bool signedIn = token == Keychain::Lookup::Status::found;
    const bool onboardingComplete = inputs.onboardingComplete();
    // A user who is onboarded and signed in but misses any permission, or still needs setup, falls
    // through to returningPermissions.
    if (onboardingComplete && signedIn && inputs.micGranted() && inputs.accessibilityGranted() &&
        !inputs.requiresPermissionSetup())
        return Page::dashboard;
    if (!onboardingComplete || !signedIn)
        return Page::onboarding;
    return Page::returningPermissions;
}

void RootRouter::reevaluate() {
    const Page next = route(m_inputs);
    // An unknown keyring keeps the current page, and an unchanged page emits nothing.
    if (next == Page::none || next == m_page)
        return;
    m_page = next;
    emit pageChanged();
}

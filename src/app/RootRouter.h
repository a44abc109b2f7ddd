// SPDX-License-Identifier: MIT
#pragma once

#include "platform/Keychain.h"

#include <QObject>
#include <functional>

// Which page the main window shows. The first matching rule wins: the install gate while the application
// runs from a read-only place, the dashboard, onboarding, else the permissions page of a returning user.
// The keyring is read without unlocking; while it cannot tell whether a session token exists the current
// page stays, so a locked keyring never sends a signed-in user back to onboarding.
class RootRouter final : public QObject {
    Q_OBJECT
    Q_PROPERTY(Page page READ page NOTIFY pageChanged)

public:
    // `none` only until the keyring first answers.
    enum class Page { none, installGate, dashboard, onboarding, returningPermissions };
    Q_ENUM(Page)

    struct Inputs {
        std::function<bool()> isInStableLocation;
        std::function<bool()> onboardingComplete;
        std::function<bool()> micGranted;
        std::function<bool()> accessibilityGranted;
        std::function<bool()> requiresPermissionSetup;
        std::function<Keychain::Lookup::Status()> sessionToken;
    };

    explicit RootRouter(Inputs inputs, QObject *parent = nullptr);

    Page page() const { return m_page; }
    // The page the rules give now, or none while the keyring's answer is unknown.
    static Page route(const Inputs &inputs);

public slots:
    // Re-reads the inputs; announces a page change only when the page is another one.
    void reevaluate();

signals:
    void pageChanged();

private:
    Inputs m_inputs;
    Page m_page = Page::none;
};

// SPDX-License-Identifier: MIT
#pragma once

#include "DashboardRig.h"
#include "DictationRig.h"
#include "FakeApplicationActivations.h"
#include "FakeHotkeySettings.h"
#include "FakeKeyboardLayout.h"
#include "FakeMotionPreference.h"
#include "SignInRig.h"

#include <QStringList>
#include <memory>

class QWidget;

// Every page of the main window as the window shows it, over fakes: the onboarding pages inside their
// container (sign-in with the address and with the code form, permissions, language, practice), the
// language picker, the dashboard with and without a latest dictation, the returning user's permissions
// page and the install gate. A page comes as a top-level widget of the width asked for, shown.
class PageGallery final {
public:
    PageGallery();
    ~PageGallery();

    static QStringList pageNames();
    // The picker is a sheet of its own size, whatever width is asked for.
    std::unique_ptr<QWidget> show(const QString &name, int width);

private:
    QWidget *build(const QString &name);
    QWidget *onboarding(int step);
    QWidget *dashboard(bool withLatest);
    QWidget *returningPermissions();
    QWidget *installGate();
    void sendCode(QWidget &page);

    SignInRig m_signIn;
    DictationRig m_dictation;
    DashboardRig m_dashboard;
    FakeHotkeySettings m_hotkeys;
    FakeKeyboardLayout m_layout;
    FakeApplicationActivations m_activations;
    FakeMotionPreference m_motion;
    struct Gate;
    std::unique_ptr<Gate> m_gate;
};

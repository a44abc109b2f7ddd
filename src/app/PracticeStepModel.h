// SPDX-License-Identifier: MIT
#pragma once

#include "app/PracticeFieldModel.h"
#include "platform/ApplicationActivations.h"

#include <QObject>
#include <QString>
#include <QUrl>
#include <memory>

class DictationController;
class HotkeyManager;
class KeyboardLayout;
class Workspace;

// The "Try it" page: while it is on screen the dictation controller hands finished text to the
// practice field instead of pasting it, and reads the field as the screen context. The hooks exist only
// while the page is shown and the main window is open; another application becoming active cancels a
// running practice dictation. Main thread only.
class PracticeStepModel final : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString statusText READ statusText NOTIFY statusChanged)
    Q_PROPERTY(QString practiceStatus READ practiceStatus NOTIFY statusChanged)
    Q_PROPERTY(bool isBusy READ isBusy NOTIFY statusChanged)
    Q_PROPERTY(QString pressTitle READ pressTitle NOTIFY hotkeyChanged)
    Q_PROPERTY(QString pressDetail READ pressDetail NOTIFY hotkeyChanged)
    Q_PROPERTY(QString releaseTitle READ releaseTitle NOTIFY hotkeyChanged)
    Q_PROPERTY(QString keycapLabel READ keycapLabel NOTIFY hotkeyChanged)

public:
    struct Environment {
        DictationController &dictation;
        HotkeyManager &polishedHotkeys;
        KeyboardLayout &layout;
        Workspace &workspace;
        ApplicationActivations &activations;
        // The product's web site that "How to use Quillora" opens.
        QUrl website;
    };

    explicit PracticeStepModel(Environment environment, QObject *parent = nullptr);
    ~PracticeStepModel() override;
    Q_DISABLE_COPY_MOVE(PracticeStepModel)

    PracticeFieldModel &field() { return m_field; }
    // The controller's practice status, or the ready hint when it has none.
    QString statusText() const;
    const QString &practiceStatus() const;
    bool isBusy() const;
    QString pressTitle() const;
    QString pressDetail() const;
    QString releaseTitle() const;
    QString keycapLabel() const;

    void pageShown();
    void pageHidden();
    // A window that can become the main window closes, or becomes the key window again.
    void mainWindowWillClose();
    void mainWindowDidBecomeKey();
    void attachPracticeHooks();
    void detachPracticeHooks();
    void clearAndTryAgain();
    void openHowTo();

signals:
    void statusChanged();
    void hotkeyChanged();

private:
    QString hotkeyKeycaps() const;
    void clearHooks();
    void applicationActivated(const RunningApplication &application);

    Environment m_env;
    PracticeFieldModel m_field;
    std::unique_ptr<ApplicationActivations::Token> m_activations;
};

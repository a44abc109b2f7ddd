// SPDX-License-Identifier: MIT
#pragma once

#include "platform/Workspace.h"

#include <QList>
#include <QSet>

class FakeWorkspace final : public Workspace {
public:
    std::optional<RunningApplication> frontmostApplication() override { return frontmost; }
    bool activate(const RunningApplication &application) override {
        activated.append(application);
        if (activationSucceeds)
            frontmost = application;
        return activationSucceeds;
    }
    bool hasKeyboardFocus(const RunningApplication &application) override {
        return frontmost && frontmost->processId == application.processId &&
               frontmost->window == application.window;
    }
    void activateMainWindow(const QByteArray &) override { ++mainWindowActivations; }
    bool isTerminated(const RunningApplication &application) override {
        return terminated.contains(application.processId);
    }
    bool openURL(const QUrl &url) override {
        openedURLs.append(url);
        return true;
    }
    void revealFile(const QString &path) override { revealedFiles.append(path); }

    std::optional<RunningApplication> frontmost;
    bool activationSucceeds = true;
    int mainWindowActivations = 0;
    QSet<qint64> terminated;
    QList<RunningApplication> activated;
    QList<QUrl> openedURLs;
    QStringList revealedFiles;
};

// SPDX-License-Identifier: MIT
#pragma once

#include "updates/UpdateDialogs.h"

#include <QObject>

class QMessageBox;
class Workspace;

// The updater's windows as message boxes. None blocks: each is shown without a modal loop of its own,
// and an offer is answered when its box closes. Every box has an object name for tests.
class MessageBoxUpdateDialogs final : public QObject, public UpdateDialogs {
    Q_OBJECT

public:
    explicit MessageBoxUpdateDialogs(Workspace &workspace, QObject *parent = nullptr);
    ~MessageBoxUpdateDialogs() override;
    Q_DISABLE_COPY_MOVE(MessageBoxUpdateDialogs)

    void showUpToDate(const QString &versionText) override;
    void offerUpdate(const UpdateOffer &offer, std::function<void(bool install)> reply) override;
    void showError(const QString &message) override;

private:
    QMessageBox *present(const QString &name, const QString &text, const QString &details);

    Workspace &m_workspace;
};

// SPDX-License-Identifier: MIT
#include "ui/MessageBoxUpdateDialogs.h"

#include "platform/Workspace.h"

#include <QMessageBox>
#include <QPushButton>

MessageBoxUpdateDialogs::MessageBoxUpdateDialogs(Workspace &workspace, QObject *parent)
    : QObject(parent)
    , m_workspace(workspace) {}

MessageBoxUpdateDialogs::~MessageBoxUpdateDialogs() = default;

QMessageBox *MessageBoxUpdateDialogs::present(const QString &name, const QString &text,
                                              const QString &details) {
    // Every box gets the same application title, and the message is set as its main text.
    auto *box = new QMessageBox(QMessageBox::Information, QStringLiteral("Quillora"), text);
    box->setObjectName(name);
    box->setInformativeText(details);
    // Each box deletes itself once closed, so repeated checks do not pile up hidden boxes.
    box->setAttribute(Qt::WA_DeleteOnClose);
    // The boxes belong to no window (the application may have none open); they go with this object.
    connect(this, &QObject::destroyed, box, &QObject::deleteLater);
    return box;
}

void MessageBoxUpdateDialogs::showUpToDate(const QString &versionText) {
    QMessageBox *box =
        present(QStringLiteral("updateUpToDate"), QStringLiteral("You’re up to date."),
                QStringLiteral("Quillora %1 is the newest version available.").arg(versionText));
    // open() returns at once instead of running its own event loop as exec() would.
    box->open();
}

void MessageBoxUpdateDialogs::offerUpdate(const UpdateOffer &offer, std::function<void(bool install)> reply) {
    QMessageBox *box =
        present(QStringLiteral("updateOffer"), QStringLiteral("A new version of Quillora is available."),
                QStringLiteral("Quillora %1 is available; you have %2.")
                    .arg(offer.versionText, offer.currentVersionText));
    // An installable offer installs on acceptance. Otherwise acceptance can only send the user to
    // the download page.
    QPushButton *accept = box->addButton(offer.installable ? QStringLiteral("Install and Relaunch")
                                                           : QStringLiteral("Open Download Page"),
                                         QMessageBox::AcceptRole);
    accept->setObjectName(QStringLiteral("updateAccept"));
    box->addButton(QStringLiteral("Not Now"), QMessageBox::RejectRole)
        ->setObjectName(QStringLiteral("updateLater"));
    // Return presses the accept button.
    box->setDefaultButton(accept);
    // Closing the box in any other way declines, once.
    connect(box, &QMessageBox::finished, this, [this, box, accept, offer, reply = std::move(reply)] {
        const bool accepted = box->clickedButton() == accept;
        // Example: an offer that is not installable but has a page opens that page and replies
        // false. An installable offer that is accepted replies true and opens nothing. Any decline
        // replies false.
        if (accepted && !offer.installable && !offer.downloadPage.isEmpty())
            m_workspace.openURL(offer.downloadPage);
        reply(accepted && offer.installable);
    });
    box->open();
}

void MessageBoxUpdateDialogs::showError(const QString &message) {
    QMessageBox *box =
        present(QStringLiteral("updateError"), QStringLiteral("Quillora couldn’t update."), message);
    // The warning icon replaces the Information icon that present() set.
    box->setIcon(QMessageBox::Warning);
    box->open();
}

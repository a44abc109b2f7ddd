// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QUrl>
#include <functional>

// A newer release found by a check.
struct UpdateOffer {
    QString versionText;
    QString currentVersionText;
    QUrl downloadPage;
    // Whether it can replace the running AppImage; otherwise the dialog offers the download page.
    bool installable = false;
};

// The updater's windows. The view answers an offer once, true when the user chose to install.
class UpdateDialogs {
public:
    virtual ~UpdateDialogs() = default;

    virtual void showUpToDate(const QString &versionText) = 0;
    virtual void offerUpdate(const UpdateOffer &offer, std::function<void(bool install)> reply) = 0;
    virtual void showError(const QString &message) = 0;
};

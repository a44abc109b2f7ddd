// SPDX-License-Identifier: MIT
#pragma once

#include "updates/UpdateDialogs.h"

#include <QList>
#include <QStringList>

// Records what the updater shows; an offer is answered with `acceptOffers`.
class FakeUpdateDialogs final : public UpdateDialogs {
public:
    void showUpToDate(const QString &versionText) override { upToDate.append(versionText); }
    void offerUpdate(const UpdateOffer &offer, std::function<void(bool install)> reply) override {
        offers.append(offer);
        reply(acceptOffers);
    }
    void showError(const QString &message) override { errors.append(message); }

    bool acceptOffers = false;
    QStringList upToDate;
    QList<UpdateOffer> offers;
    QStringList errors;
};

// SPDX-License-Identifier: MIT
#pragma once

#include "platform/PrivacySettingsOpener.h"

#include <QList>

class FakePrivacySettingsOpener final : public PrivacySettingsOpener {
public:
    bool openPrivacyPane(const QUrl &url) override {
        opened.append(url);
        return true;
    }

    QList<QUrl> opened;
};

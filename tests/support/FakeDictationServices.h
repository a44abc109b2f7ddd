// SPDX-License-Identifier: MIT
#pragma once

#include "app/DictationServices.h"

#include <QStringList>

// Records the coordinator's calls in order; the test delivers the usage service's update.
class FakeDictationServices final : public DictationServices {
public:
    void prewarmCredentials() override { calls << QStringLiteral("credentials"); }
    void prewarmMicrophone() override { calls << QStringLiteral("microphone"); }
    void invalidateCredentials() override { calls << QStringLiteral("invalidate"); }
    void setOnUsageUpdate(std::function<void()> onUpdate) override { m_onUpdate = std::move(onUpdate); }

    void usageUpdated() {
        if (m_onUpdate)
            m_onUpdate();
    }

    QStringList calls;

private:
    std::function<void()> m_onUpdate;
};

// SPDX-License-Identifier: MIT
#pragma once

#include "platform/Accessibility.h"

#include <QHash>
#include <QMap>
#include <mutex>

// An accessibility tree built by the test: elements are named, attributes are set per element.
class FakeAccessibilityElement final : public AccessibilityElement {
public:
    explicit FakeAccessibilityElement(QString name, qint64 processId = 0)
        : name(std::move(name))
        , processId(processId) {}
    bool isEqual(const AccessibilityElement &other) const override;

    const QString name;
    const qint64 processId;
    QMap<QString, AccessibilityValue> attributes;
    double messagingTimeout = 0;
};

class FakeAccessibility final : public Accessibility {
public:
    FakeAccessibility();

    std::shared_ptr<FakeAccessibilityElement> element(const QString &name, qint64 processId = 0);
    void setApplication(qint64 processId, std::shared_ptr<FakeAccessibilityElement> application);

    AccessibilityElementRef systemWideElement() override { return systemWide; }
    AccessibilityElementRef applicationElement(qint64 processId) override;
    AccessibilityValue attribute(const AccessibilityElementRef &element, const QString &name) override;
    int setAttribute(const AccessibilityElementRef &element, const QString &name,
                     const QVariant &value) override;
    int processId(const AccessibilityElementRef &element, qint64 &processId) override;
    void setMessagingTimeout(const AccessibilityElementRef &element, double seconds) override;

    std::shared_ptr<FakeAccessibilityElement> systemWide;
    int processIdError = AccessibilityError::success;

private:
    std::mutex m_mutex; // the log's probe reads from its worker thread
    QHash<qint64, std::shared_ptr<FakeAccessibilityElement>> m_applications;
};

// SPDX-License-Identifier: MIT
#pragma once

#include "platform/Accessibility.h"

#include <QHash>
#include <QMap>
#include <functional>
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
    // Children made only when asked for, as a toolkit makes the cells of a grid: a container reporting
    // `generatedChildren` children, each named "<name> <index>" and given its attributes by `describeChild`.
    // Without them the children are the elements of the "AXChildren" attribute.
    int generatedChildren = 0;
    std::function<void(FakeAccessibilityElement &child, int index)> describeChild;
};

class FakeAccessibility final : public Accessibility {
public:
    FakeAccessibility();

    std::shared_ptr<FakeAccessibilityElement> element(const QString &name, qint64 processId = 0);
    void setApplication(qint64 processId, std::shared_ptr<FakeAccessibilityElement> application);

    AccessibilityElementRef systemWideElement() override { return systemWide; }
    AccessibilityElementRef applicationElement(qint64 processId) override;
    AccessibilityValue attribute(const AccessibilityElementRef &element, const QString &name) override;
    AccessibilityValue children(const AccessibilityElementRef &element, int limit) override;
    int setAttribute(const AccessibilityElementRef &element, const QString &name,
                     const QVariant &value) override;
    int processId(const AccessibilityElementRef &element, qint64 &processId) override;
    void setMessagingTimeout(const AccessibilityElementRef &element, double seconds) override;

    std::shared_ptr<FakeAccessibilityElement> systemWide;
    int processIdError = AccessibilityError::success;
    // Generated children made so far. A reader asking for all of a huge container gets this many at most,
    // and fails its test rather than the machine's memory.
    int childrenMade = 0;
    static constexpr int maximumChildrenMade = 1000000;

private:
    std::mutex m_mutex; // the log's probe reads from its worker thread
    QHash<qint64, std::shared_ptr<FakeAccessibilityElement>> m_applications;
};

// SPDX-License-Identifier: MIT
#include "FakeAccessibility.h"

bool FakeAccessibilityElement::isEqual(const AccessibilityElement &other) const {
    const auto *fake = dynamic_cast<const FakeAccessibilityElement *>(&other);
    return fake && fake->name == name && fake->processId == processId;
}

FakeAccessibility::FakeAccessibility()
    : systemWide(std::make_shared<FakeAccessibilityElement>(QStringLiteral("system"))) {}

std::shared_ptr<FakeAccessibilityElement> FakeAccessibility::element(const QString &name, qint64 processId) {
    return std::make_shared<FakeAccessibilityElement>(name, processId);
}

void FakeAccessibility::setApplication(qint64 processId,
                                       std::shared_ptr<FakeAccessibilityElement> application) {
    std::lock_guard lock(m_mutex);
    m_applications.insert(processId, std::move(application));
}

AccessibilityElementRef FakeAccessibility::applicationElement(qint64 processId) {
    std::lock_guard lock(m_mutex);
    auto application = m_applications.value(processId);
    return application ? application
                       : std::make_shared<FakeAccessibilityElement>(QStringLiteral("app"), processId);
}

AccessibilityValue FakeAccessibility::attribute(const AccessibilityElementRef &element, const QString &name) {
    std::lock_guard lock(m_mutex);
    const auto *fake = dynamic_cast<const FakeAccessibilityElement *>(element.get());
    if (!fake)
        return {AccessibilityError::invalidElement, {}, {}, {}};
    return fake->attributes.value(name, AccessibilityValue{AccessibilityError::noValue, {}, {}, {}});
}

AccessibilityValue FakeAccessibility::children(const AccessibilityElementRef &element, int limit) {
    std::lock_guard lock(m_mutex);
    const auto *fake = dynamic_cast<const FakeAccessibilityElement *>(element.get());
    if (!fake)
        return {AccessibilityError::invalidElement, {}, {}, {}};
    if (fake->generatedChildren == 0) {
        AccessibilityValue value = fake->attributes.value(
            QStringLiteral("AXChildren"), AccessibilityValue{AccessibilityError::noValue, {}, {}, {}});
        value.elements = value.elements.mid(0, std::max(limit, 0));
        return value;
    }
    AccessibilityValue value{AccessibilityError::success, {}, {}, {}};
    for (int index = 0;
         index < std::min(fake->generatedChildren, limit) && childrenMade < maximumChildrenMade;
         ++index, ++childrenMade) {
        auto child = std::make_shared<FakeAccessibilityElement>(fake->name + u' ' + QString::number(index),
                                                                fake->processId);
        if (fake->describeChild)
            fake->describeChild(*child, index);
        value.elements.append(std::move(child));
    }
    return value;
}

int FakeAccessibility::setAttribute(const AccessibilityElementRef &element, const QString &name,
                                    const QVariant &value) {
    std::lock_guard lock(m_mutex);
    auto *fake = dynamic_cast<FakeAccessibilityElement *>(element.get());
    if (!fake)
        return AccessibilityError::invalidElement;
    fake->attributes[name].value = value;
    return AccessibilityError::success;
}

int FakeAccessibility::processId(const AccessibilityElementRef &element, qint64 &processId) {
    std::lock_guard lock(m_mutex);
    const auto *fake = dynamic_cast<const FakeAccessibilityElement *>(element.get());
    if (!fake || processIdError != AccessibilityError::success)
        return fake ? processIdError : AccessibilityError::invalidElement;
    processId = fake->processId;
    return AccessibilityError::success;
}

void FakeAccessibility::setMessagingTimeout(const AccessibilityElementRef &element, double seconds) {
    std::lock_guard lock(m_mutex);
    if (auto *fake = dynamic_cast<FakeAccessibilityElement *>(element.get()))
        fake->messagingTimeout = seconds;
}

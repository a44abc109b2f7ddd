// SPDX-License-Identifier: MIT
#pragma once

#include "platform/Accessibility.h"

#include <QHash>
#include <QString>
#include <atomic>
#include <mutex>
#include <optional>

class AtspiElement;
class QDBusConnection;
class QDBusMessage;

// Other applications' accessibility trees over AT-SPI 2, spoken on the accessibility bus through
// QtDBus. Safe to use from any thread: every call carries the messaging timeout of the element it is
// about, and nothing is cached but an element's role and a bus name's process.
class AtspiAccessibility final : public Accessibility {
public:
    AtspiAccessibility();
    ~AtspiAccessibility() override;
    AtspiAccessibility(const AtspiAccessibility &) = delete;
    AtspiAccessibility &operator=(const AtspiAccessibility &) = delete;

    AccessibilityElementRef systemWideElement() override;
    AccessibilityElementRef applicationElement(qint64 processId) override;
    AccessibilityValue attribute(const AccessibilityElementRef &element, const QString &name) override;
    AccessibilityValue children(const AccessibilityElementRef &element, int limit) override;
    int setAttribute(const AccessibilityElementRef &element, const QString &name,
                     const QVariant &value) override;
    int processId(const AccessibilityElementRef &element, qint64 &processId) override;
    void setMessagingTimeout(const AccessibilityElementRef &element, double seconds) override;

private:
    struct Reply {
        int error = AccessibilityError::success;
        QList<QVariant> arguments;
    };

    std::optional<QDBusConnection> bus();
    Reply send(QDBusMessage message, double timeout);
    Reply call(const AtspiElement &element, const QString &interface, const QString &method,
               const QList<QVariant> &arguments = {});
    Reply property(const AtspiElement &element, const QString &interface, const QString &name);
    bool resolve(const AtspiElement &element);
    std::optional<qint64> processOf(const QString &service);

    AccessibilityValue elementAttribute(const AtspiElement &element, const QString &name);
    AccessibilityValue systemWideAttribute(const QString &name);
    AccessibilityValue stringProperty(const AtspiElement &element, const QString &name);
    AccessibilityValue roleName(const AtspiElement &element);
    AccessibilityValue subrole(const AtspiElement &element);
    AccessibilityValue text(const AtspiElement &element);
    AccessibilityValue selectedText(const AtspiElement &element);
    AccessibilityValue textRange(const AtspiElement &element, int start, int end);
    AccessibilityValue placeholder(const AtspiElement &element);
    AccessibilityValue childrenOf(const AtspiElement &element, int limit);
    AccessibilityValue stateFlag(const AtspiElement &element, int state);
    AccessibilityValue activeWindow(const AtspiElement &application);
    AccessibilityValue focusedElement(const AtspiElement &application);
    AccessibilityValue focusedByCollection(const AtspiElement &window);
    AccessibilityValue focusedBySearch(const AtspiElement &window);

    std::optional<quint64> states(const AtspiElement &element);
    int role(const AtspiElement &element);
    int interfaces(const AtspiElement &element);
    bool isSecure(const AtspiElement &element);
    AccessibilityElementRef child(const AtspiElement &parent, const QString &service,
                                  const QString &path) const;

    std::mutex m_mutex; // the bus connection and the process cache
    QString m_connectionName;
    QHash<QString, qint64> m_processes;
    std::atomic<double> m_defaultTimeout;
    AccessibilityElementRef m_systemWide;
};

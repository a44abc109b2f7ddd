// SPDX-License-Identifier: MIT
#pragma once

#include <QList>
#include <QString>
#include <QVariant>
#include <memory>

// One node of another application's accessibility tree.
class AccessibilityElement {
public:
    virtual ~AccessibilityElement() = default;
    virtual bool isEqual(const AccessibilityElement &other) const = 0;
};
using AccessibilityElementRef = std::shared_ptr<AccessibilityElement>;

// Error codes of accessibility calls; 0 is success. The numbers are the ones diagnostics record.
namespace AccessibilityError {
inline constexpr int success = 0;
inline constexpr int failure = -25200;
inline constexpr int illegalArgument = -25201;
inline constexpr int invalidElement = -25202;
inline constexpr int cannotComplete = -25204;
inline constexpr int attributeUnsupported = -25205;
inline constexpr int notImplemented = -25208;
inline constexpr int apiDisabled = -25211;
inline constexpr int noValue = -25212;
} // namespace AccessibilityError

// The answer to one attribute read: an error code and at most one kind of value.
struct AccessibilityValue {
    int error = AccessibilityError::success;
    QVariant value;                          // strings, Booleans, numbers
    AccessibilityElementRef element;         // element-valued attributes
    QList<AccessibilityElementRef> elements; // children and other lists of elements
};

// Reading other applications' user interface. Attribute names are the ones the application uses
// throughout ("AXFocusedApplication", "AXFocusedUIElement", "AXRole", "AXValue", ...); each backend maps
// them onto its own accessibility protocol.
class Accessibility {
public:
    virtual ~Accessibility() = default;

    virtual AccessibilityElementRef systemWideElement() = 0;
    virtual AccessibilityElementRef applicationElement(qint64 processId) = 0;
    virtual AccessibilityValue attribute(const AccessibilityElementRef &element, const QString &name) = 0;
    // "AXChildren", the first `limit` of them. A container may report millions of children (a spreadsheet
    // reports its whole grid), so a reader asks for no more than it may still read.
    virtual AccessibilityValue children(const AccessibilityElementRef &element, int limit) = 0;
    virtual int setAttribute(const AccessibilityElementRef &element, const QString &name,
                             const QVariant &value) = 0;
    // Returns the error code; `processId` is set on success.
    virtual int processId(const AccessibilityElementRef &element, qint64 &processId) = 0;
    virtual void setMessagingTimeout(const AccessibilityElementRef &element, double seconds) = 0;
};

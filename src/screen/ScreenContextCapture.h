// SPDX-License-Identifier: MIT
#pragma once

#include "platform/Accessibility.h"
#include "screen/SessionScreenReader.h"

#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

class AccessibilityTrust;
class Clock;
class SerialQueue;

// Reads what the user is looking at in another application (its name, the focused window's title, the
// focused control and the visible texts of the window) through the accessibility interface, as one
// plain text bounded in characters, elements visited and time. Never reads a password field.
class ScreenContextCapture final : public SessionScreenReader {
public:
    struct Environment {
        Accessibility &accessibility;
        AccessibilityTrust &trust;
        Clock &clock;
    };

    static constexpr int maximumCharacters = 12000;
    static constexpr int maximumLabelledValueCharacters = 1000;
    static constexpr int maximumVisits = 2500;
    static constexpr int maximumDepth = 30;
    static constexpr double readingTime = 0.8;
    static constexpr double messagingTimeout = 0.1;
    static constexpr double settlingDelay = 0.15;

    explicit ScreenContextCapture(Environment environment);
    ~ScreenContextCapture();
    ScreenContextCapture(const ScreenContextCapture &) = delete;
    ScreenContextCapture &operator=(const ScreenContextCapture &) = delete;

    // Reads the application of `processId` on the capture queue and hands the text (possibly empty)
    // to `completion` exactly once, on the main thread. Called on the main thread. `compact` is
    // accepted for callers that pass it; it changes nothing.
    void capture(qint32 processId, bool compact, std::function<void(QString)> completion) override;
    // The reading itself; runs on the calling thread.
    QString buildScreenContext(const AccessibilityElementRef &application);
    // Blocks until the capture queue has run everything queued so far.
    void waitUntilIdle();

private:
    // The state of one capture's reading.
    struct Reading {
        QStringList lines;
        QSet<QString> seen;
        int remaining = maximumCharacters;
        int visited = 0;
        double deadline = 0;
    };

    SerialQueue &queue();
    void collectChildTexts(const AccessibilityElementRef &element, int depth, Reading &reading);
    void addLabelledLine(Reading &reading, const QString &label, const AccessibilityElementRef &element,
                         const QString &attribute);
    void addUnlabelledLine(Reading &reading, const AccessibilityElementRef &element,
                           const QString &attribute);
    static void addLine(Reading &reading, const QString &text);
    bool deadlinePassed(const Reading &reading) const;
    bool walkStops(const Reading &reading) const;
    bool isSecure(const AccessibilityElementRef &element);

    AccessibilityElementRef elementAttribute(const AccessibilityElementRef &element, const QString &name);
    std::optional<QString> stringAttribute(const AccessibilityElementRef &element, const QString &name);
    QList<AccessibilityElementRef> children(const AccessibilityElementRef &element, int limit);

    Environment m_env;
    std::shared_ptr<SerialQueue> m_queue;
};

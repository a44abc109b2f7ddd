// SPDX-License-Identifier: MIT
#include "screen/ScreenContextCapture.h"

#include "platform/AccessibilityTrust.h"
#include "platform/Clock.h"
#include "platform/SerialQueue.h"

#include <QTextBoundaryFinder>

namespace {

const QString secureTextField = QStringLiteral("AXSecureTextField");

// Counts are of user-perceived characters (grapheme clusters), not of UTF-16 units.
qsizetype graphemeEnd(const QString &text, qsizetype count) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype position = 0;
    for (qsizetype i = 0; i < count && position < text.size(); ++i) {
        const qsizetype next = finder.toNextBoundary();
        if (next < 0)
            return text.size();
        position = next;
    }
    return position;
}

QString firstCharacters(const QString &text, qsizetype count) {
    return count <= 0 ? QString() : text.left(graphemeEnd(text, count));
}

int characterCount(const QString &text) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    while (finder.toNextBoundary() >= 0)
        ++count;
    return count;
}

} // namespace

ScreenContextCapture::ScreenContextCapture(Environment environment)
    : m_env(environment) {}

ScreenContextCapture::~ScreenContextCapture() = default;

SerialQueue &ScreenContextCapture::queue() {
    if (!m_queue)
        m_queue = std::make_shared<SerialQueue>(QStringLiteral("app.quillora.screen-context"));
    return *m_queue;
}

void ScreenContextCapture::waitUntilIdle() {
    if (m_queue)
        m_queue->waitUntilIdle();
}

void ScreenContextCapture::capture(qint32 processId, bool compact, std::function<void(QString)> completion) {
    Q_UNUSED(compact)
    Clock &clock = m_env.clock;
    auto deliver = [&clock, completion = std::move(completion)](const QString &text) {
        clock.post([completion, text] { completion(text); });
    };
    // The trust check reads the X connection, which belongs to the main thread, so it is made here
    // rather than on the capture queue.
    if (!m_env.trust.isTrusted(false))
        return deliver(QString());
    queue().async([this, processId, deliver] {
        Accessibility &ax = m_env.accessibility;
        const AccessibilityElementRef application = ax.applicationElement(processId);
        ax.setMessagingTimeout(application, messagingTimeout);
        ax.setAttribute(application, QStringLiteral("AXManualAccessibility"), true);
        ax.setAttribute(application, QStringLiteral("AXEnhancedUserInterface"), true);
        // The application gets a moment to settle after the hotkey; other captures may run meanwhile.
        const std::weak_ptr<SerialQueue> captureQueue = m_queue;
        m_env.clock.postAfter(settlingDelay, [this, captureQueue, application, deliver] {
            if (const auto queue = captureQueue.lock())
                queue->async([this, application, deliver] { deliver(buildScreenContext(application)); });
        });
    });
}

QString ScreenContextCapture::buildScreenContext(const AccessibilityElementRef &application) {
    Reading reading;
    reading.deadline = m_env.clock.now() + readingTime;
    if (!application)
        return {};

    const AccessibilityElementRef focused =
        elementAttribute(application, QStringLiteral("AXFocusedUIElement"));
    if (focused && isSecure(focused))
        return {};
    if (deadlinePassed(reading))
        return {};
    AccessibilityElementRef window = elementAttribute(application, QStringLiteral("AXFocusedWindow"));
    if (!window)
        window = elementAttribute(application, QStringLiteral("AXMainWindow"));
    if (!window)
        return {};

    addLabelledLine(reading, QStringLiteral("Application"), application, QStringLiteral("AXTitle"));
    if (reading.remaining >= 1) {
        addLabelledLine(reading, QStringLiteral("Window"), window, QStringLiteral("AXTitle"));
        if (focused && reading.remaining > 0) {
            static const std::pair<const char *, const char *> focusedLines[] = {
                {"Focused control role", "AXRole"},
                {"Focused control label", "AXTitle"},
                {"Focused control description", "AXDescription"},
                {"Focused control placeholder", "AXPlaceholderValue"},
                {"Selected text", "AXSelectedText"},
                {"Focused control text", "AXValue"},
            };
            for (const auto &[label, attribute] : focusedLines) {
                if (reading.remaining < 1)
                    break;
                addLabelledLine(reading, QString::fromLatin1(label), focused, QString::fromLatin1(attribute));
            }
        }
        addUnlabelledLine(reading, window, QStringLiteral("AXTitle"));
        if (focused)
            addUnlabelledLine(reading, focused, QStringLiteral("AXSelectedText"));
    }

    collectChildTexts(window, 0, reading);
    return firstCharacters(reading.lines.join(u'\n'), maximumCharacters);
}

void ScreenContextCapture::collectChildTexts(const AccessibilityElementRef &element, int depth,
                                             Reading &reading) {
    if (walkStops(reading) || depth >= maximumDepth)
        return;
    ++reading.visited;
    // Neither a password field nor anything below it is read.
    if (isSecure(element))
        return;
    for (const QString &attribute :
         {QStringLiteral("AXValue"), QStringLiteral("AXTitle"), QStringLiteral("AXDescription")}) {
        if (walkStops(reading))
            return;
        if (const std::optional<QString> text = stringAttribute(element, attribute))
            addLine(reading, *text);
    }
    if (walkStops(reading))
        return;
    // No more children than the visits left: a container may report millions.
    for (const AccessibilityElementRef &child : children(element, maximumVisits - reading.visited)) {
        if (walkStops(reading))
            return;
        collectChildTexts(child, depth + 1, reading);
    }
}

void ScreenContextCapture::addLabelledLine(Reading &reading, const QString &label,
                                           const AccessibilityElementRef &element, const QString &attribute) {
    if (deadlinePassed(reading))
        return;
    const std::optional<QString> value = stringAttribute(element, attribute);
    if (!value || value->isEmpty())
        return;
    addLine(reading, label + QStringLiteral(": ") + firstCharacters(*value, maximumLabelledValueCharacters));
}

void ScreenContextCapture::addUnlabelledLine(Reading &reading, const AccessibilityElementRef &element,
                                             const QString &attribute) {
    if (deadlinePassed(reading) || reading.remaining <= 0)
        return;
    if (const std::optional<QString> text = stringAttribute(element, attribute))
        addLine(reading, *text);
}

void ScreenContextCapture::addLine(Reading &reading, const QString &text) {
    if (reading.remaining < 1)
        return;
    // Cut to the budget first, then trim: the budget counts what the text would have used.
    const QString line = firstCharacters(text, reading.remaining).trimmed();
    if (line.isEmpty() || reading.seen.contains(line))
        return;
    reading.seen.insert(line);
    reading.lines.append(line);
    reading.remaining -= characterCount(line) + 1;
}

bool ScreenContextCapture::deadlinePassed(const Reading &reading) const {
    return m_env.clock.now() > reading.deadline;
}

bool ScreenContextCapture::walkStops(const Reading &reading) const {
    return reading.remaining < 1 || reading.visited >= maximumVisits || deadlinePassed(reading);
}

bool ScreenContextCapture::isSecure(const AccessibilityElementRef &element) {
    return stringAttribute(element, QStringLiteral("AXSubrole")) == secureTextField;
}

AccessibilityElementRef ScreenContextCapture::elementAttribute(const AccessibilityElementRef &element,
                                                               const QString &name) {
    const AccessibilityValue value = m_env.accessibility.attribute(element, name);
    return value.error == AccessibilityError::success ? value.element : nullptr;
}

std::optional<QString> ScreenContextCapture::stringAttribute(const AccessibilityElementRef &element,
                                                             const QString &name) {
    const AccessibilityValue value = m_env.accessibility.attribute(element, name);
    if (value.error != AccessibilityError::success || value.value.typeId() != QMetaType::QString)
        return std::nullopt;
    return value.value.toString();
}

QList<AccessibilityElementRef> ScreenContextCapture::children(const AccessibilityElementRef &element,
                                                              int limit) {
    const AccessibilityValue value = m_env.accessibility.children(element, limit);
    return value.error == AccessibilityError::success ? value.elements : QList<AccessibilityElementRef>();
}

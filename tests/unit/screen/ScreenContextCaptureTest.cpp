// SPDX-License-Identifier: MIT
#include "screen/ScreenContextCapture.h"
#include "FakeAccessibility.h"
#include "FakeAccessibilityTrust.h"
#include "VirtualClock.h"

#include <QStringList>
#include <functional>
#include <gtest/gtest.h>
#include <limits>

namespace {

using Element = std::shared_ptr<FakeAccessibilityElement>;

constexpr qint32 targetPid = 4711;

AccessibilityValue textValue(const QString &text) {
    return {AccessibilityError::success, text, {}, {}};
}

// Wraps the fake tree: every read takes `secondsPerRead` of virtual time, and reads of the elements in
// `unanswered` fail as an application that does not answer within the messaging timeout.
class TimedAccessibility final : public Accessibility {
public:
    TimedAccessibility(FakeAccessibility &tree, VirtualClock &clock)
        : m_tree(tree)
        , m_clock(clock) {}

    AccessibilityElementRef systemWideElement() override { return m_tree.systemWideElement(); }
    AccessibilityElementRef applicationElement(qint64 processId) override {
        return m_tree.applicationElement(processId);
    }
    AccessibilityValue attribute(const AccessibilityElementRef &element, const QString &name) override {
        return answer(element, [&] { return m_tree.attribute(element, name); });
    }
    AccessibilityValue children(const AccessibilityElementRef &element, int limit) override {
        return answer(element, [&] { return m_tree.children(element, limit); });
    }
    int setAttribute(const AccessibilityElementRef &element, const QString &name,
                     const QVariant &value) override {
        return m_tree.setAttribute(element, name, value);
    }
    int processId(const AccessibilityElementRef &element, qint64 &processId) override {
        return m_tree.processId(element, processId);
    }
    void setMessagingTimeout(const AccessibilityElementRef &element, double seconds) override {
        m_tree.setMessagingTimeout(element, seconds);
    }

    double secondsPerRead = 0;
    QStringList unanswered;
    int reads = 0;

private:
    AccessibilityValue answer(const AccessibilityElementRef &element,
                              const std::function<AccessibilityValue()> &read) {
        ++reads;
        const auto *fake = dynamic_cast<const FakeAccessibilityElement *>(element.get());
        if (fake && unanswered.contains(fake->name)) {
            m_clock.advance(0.1);
            return {AccessibilityError::cannotComplete, {}, {}, {}};
        }
        m_clock.advance(secondsPerRead);
        return read();
    }

    FakeAccessibility &m_tree;
    VirtualClock &m_clock;
};

class ScreenContextCaptureTest : public ::testing::Test {
protected:
    ScreenContextCaptureTest() {
        tree.setApplication(targetPid, application);
        application->attributes[QStringLiteral("AXFocusedWindow")].element = window;
    }

    Element element(const QString &name, const QString &value = {}) {
        Element e = tree.element(name, targetPid);
        if (!value.isNull())
            e->attributes[QStringLiteral("AXValue")] = textValue(value);
        return e;
    }
    static void setText(const Element &e, const QString &attribute, const QString &text) {
        e->attributes[attribute] = textValue(text);
    }
    static void setChildren(const Element &parent, const QList<Element> &children) {
        QList<AccessibilityElementRef> refs(children.cbegin(), children.cend());
        parent->attributes[QStringLiteral("AXChildren")] = {AccessibilityError::success, {}, {}, refs};
    }
    static void makeSecure(const Element &e) {
        setText(e, QStringLiteral("AXSubrole"), QStringLiteral("AXSecureTextField"));
    }
    void focus(const Element &e) {
        application->attributes[QStringLiteral("AXFocusedUIElement")].element = e;
    }

    QString build() { return capture.buildScreenContext(timed.applicationElement(targetPid)); }

    FakeAccessibility tree;
    VirtualClock clock;
    TimedAccessibility timed{tree, clock};
    FakeAccessibilityTrust trust;
    ScreenContextCapture capture{{timed, trust, clock}};
    Element application = tree.element(QStringLiteral("app"), targetPid);
    Element window = tree.element(QStringLiteral("window"), targetPid);
};

TEST_F(ScreenContextCaptureTest, LabelledLinesThenEachVisibleTextOnceSkippingPasswordFields) {
    setText(application, QStringLiteral("AXTitle"), QStringLiteral("Mail"));
    setText(window, QStringLiteral("AXTitle"), QStringLiteral("Inbox"));
    const Element editor = element(QStringLiteral("editor"), QStringLiteral("see you Monday\n"));
    setText(editor, QStringLiteral("AXRole"), QStringLiteral("AXTextArea"));
    setText(editor, QStringLiteral("AXPlaceholderValue"), QStringLiteral("Write a reply"));
    setText(editor, QStringLiteral("AXSelectedText"), QStringLiteral("Monday"));
    setText(editor, QStringLiteral("AXDescription"), QString()); // empty values give no labelled line
    focus(editor);
    const Element heading = element(QStringLiteral("heading"), QStringLiteral("Inbox"));
    const Element sender = element(QStringLiteral("sender"), QStringLiteral("Sam Smith"));
    const Element sameSender = element(QStringLiteral("sameSender"));
    setText(sameSender, QStringLiteral("AXTitle"), QStringLiteral("  Sam Smith  "));
    const Element password = element(QStringLiteral("password"), QStringLiteral("hunter2"));
    makeSecure(password);
    const Element belowPassword = element(QStringLiteral("belowPassword"), QStringLiteral("hidden"));
    setChildren(password, {belowPassword});
    const Element group = element(QStringLiteral("group"));
    setText(group, QStringLiteral("AXDescription"), QStringLiteral("Conversation"));
    setChildren(group, {sender, sameSender, editor});
    setChildren(window, {heading, password, group});

    EXPECT_EQ(build(), QStringLiteral("Application: Mail\n"
                                      "Window: Inbox\n"
                                      "Focused control role: AXTextArea\n"
                                      "Focused control placeholder: Write a reply\n"
                                      "Selected text: Monday\n"
                                      "Focused control text: see you Monday\n"
                                      "Inbox\n"
                                      "Monday\n"
                                      "Conversation\n"
                                      "Sam Smith\n"
                                      "see you Monday"));
}

TEST_F(ScreenContextCaptureTest, NothingIsReadWhileAPasswordFieldHasTheFocus) {
    setText(window, QStringLiteral("AXTitle"), QStringLiteral("Sign in"));
    const Element password = element(QStringLiteral("password"), QStringLiteral("hunter2"));
    makeSecure(password);
    focus(password);
    setChildren(window, {element(QStringLiteral("label"), QStringLiteral("Password"))});
    EXPECT_EQ(build(), QString());
}

TEST_F(ScreenContextCaptureTest, NoWindowGivesNothingAndTheMainWindowStandsInForTheFocusedOne) {
    application->attributes.remove(QStringLiteral("AXFocusedWindow"));
    setText(application, QStringLiteral("AXTitle"), QStringLiteral("Mail"));
    EXPECT_EQ(build(), QString());

    application->attributes[QStringLiteral("AXMainWindow")].element = window;
    setText(window, QStringLiteral("AXTitle"), QStringLiteral("Drafts"));
    EXPECT_EQ(build(), QStringLiteral("Application: Mail\nWindow: Drafts\nDrafts"));
}

TEST_F(ScreenContextCaptureTest, DepthTwentyNineIsReadDepthThirtyIsNot) {
    Element parent = window;
    for (int depth = 1; depth <= 31; ++depth) {
        const Element child =
            element(QStringLiteral("level %1").arg(depth), QStringLiteral("level %1").arg(depth));
        setChildren(parent, {child});
        parent = child;
    }
    const QStringList lines = build().split(u'\n');
    EXPECT_EQ(lines.size(), 29);
    EXPECT_EQ(lines.last(), u"level 29");
}

TEST_F(ScreenContextCaptureTest, TheVisitThatReachesTheLimitIsCountedButNotRead) {
    // The window is visit 1, so its child number n is visit n + 1.
    QList<Element> children;
    for (int n = 1; n <= 2600; ++n)
        children.append(element(QStringLiteral("child %1").arg(n)));
    setText(children[2497], QStringLiteral("AXValue"), QStringLiteral("visit 2499"));
    setText(children[2498], QStringLiteral("AXValue"), QStringLiteral("visit 2500"));
    setText(children[2499], QStringLiteral("AXValue"), QStringLiteral("visit 2501"));
    setChildren(window, children);
    EXPECT_EQ(build(), QStringLiteral("visit 2499"));
}

TEST_F(ScreenContextCaptureTest, AContainerReportingTheLargestCountMakesNoMoreChildrenThanAreVisited) {
    // A spreadsheet reports its whole grid. The window is visit 1, so cell n is visit n + 2: cells 0 to
    // 2,497 are read, cell 2,498 is the 2,500th visit, and no cell after it is made.
    window->generatedChildren = std::numeric_limits<int>::max();
    window->describeChild = [](FakeAccessibilityElement &cell, int index) {
        cell.attributes[QStringLiteral("AXValue")] = textValue(QString::number(index));
    };
    QStringList read;
    for (int index = 0; index <= 2497; ++index)
        read.append(QString::number(index));
    EXPECT_EQ(build(), read.join(u'\n'));
    EXPECT_EQ(tree.childrenMade, ScreenContextCapture::maximumVisits - 1);
}

TEST_F(ScreenContextCaptureTest, TextsAreCutToTheBudgetBeforeTrimmingAndNothingFollowsAnExhaustedBudget) {
    // "a" × 11,994 and its line feed leave 5 characters: "  bcd" trims to "bcd" (4 with its line
    // feed), which leaves 1: "cc" gives "c" and ends the budget below zero, so "d" is not added.
    const QString long_ = QString(11994, u'a');
    setChildren(window, {element(QStringLiteral("a"), long_),
                         element(QStringLiteral("b"), QStringLiteral("  bcdefgh")),
                         element(QStringLiteral("c"), QStringLiteral("cc")),
                         element(QStringLiteral("d"), QStringLiteral("d"))});
    EXPECT_EQ(build(), long_ + QStringLiteral("\nbcd\nc"));
}

TEST_F(ScreenContextCaptureTest, CharactersAreGraphemeClusters) {
    // A thumbs-up with a skin tone is one character of four UTF-16 units.
    const QString thumb = QStringLiteral("\U0001F44D\U0001F3FD");
    QString value;
    for (int i = 0; i < 1001; ++i)
        value += thumb;
    const Element editor = element(QStringLiteral("editor"), value);
    focus(editor);
    setChildren(window, {editor});
    const QStringList lines = build().split(u'\n');
    ASSERT_EQ(lines.size(), 2) << "the tree adds the whole value, well within 12,000 characters";
    EXPECT_EQ(lines[0], QStringLiteral("Focused control text: ") + value.left(1000 * thumb.size()));
    EXPECT_EQ(lines[1], value);
}

TEST_F(ScreenContextCaptureTest, AnUnansweredAttributeIsSkippedAndSlowApplicationsStopAtTheDeadline) {
    setText(window, QStringLiteral("AXTitle"), QStringLiteral("Inbox"));
    const Element silent = element(QStringLiteral("silent"), QStringLiteral("never seen"));
    setChildren(window, {silent, element(QStringLiteral("after"), QStringLiteral("after the silent one"))});
    timed.unanswered = {QStringLiteral("silent")};
    EXPECT_EQ(build(), QStringLiteral("Window: Inbox\nInbox\nafter the silent one"));

    // Every read taking 0.1 s: the 0.8 s of reading end the capture with what it has.
    timed.unanswered.clear();
    timed.secondsPerRead = 0.1;
    QList<Element> many;
    for (int n = 0; n < 100; ++n)
        many.append(element(QStringLiteral("slow %1").arg(n), QStringLiteral("slow %1").arg(n)));
    setChildren(window, many);
    const double start = clock.now();
    const QString text = build();
    EXPECT_TRUE(text.startsWith(QStringLiteral("Window: Inbox\nInbox"))) << text.toStdString();
    EXPECT_LE(clock.now() - start, ScreenContextCapture::readingTime + 0.1 + 1e-9);
}

TEST_F(ScreenContextCaptureTest, ACyclicTreeEndsAtTheVisitLimit) {
    const Element loop = element(QStringLiteral("loop"), QStringLiteral("again"));
    setChildren(loop, {loop, loop});
    setChildren(window, {loop});
    EXPECT_EQ(build(), QStringLiteral("again"));
    EXPECT_LT(timed.reads, 6 * ScreenContextCapture::maximumVisits);
    loop->attributes.clear(); // the fixture's own cycle of shared elements
}

TEST_F(ScreenContextCaptureTest, CaptureSettlesThenCompletesOnceOnTheMainThread) {
    setText(window, QStringLiteral("AXTitle"), QStringLiteral("Inbox"));
    QStringList results;
    capture.capture(targetPid, false, [&](QString text) { results.append(text); });
    capture.waitUntilIdle();
    clock.runPending();
    EXPECT_TRUE(results.isEmpty()) << "nothing is read before the application settled";
    EXPECT_EQ(application->messagingTimeout, 0.1);
    EXPECT_TRUE(application->attributes.value(QStringLiteral("AXManualAccessibility")).value.toBool());
    EXPECT_TRUE(application->attributes.value(QStringLiteral("AXEnhancedUserInterface")).value.toBool());

    clock.advance(0.1);
    capture.waitUntilIdle();
    clock.runPending();
    EXPECT_TRUE(results.isEmpty());
    clock.advance(0.06);
    capture.waitUntilIdle();
    clock.runPending();
    EXPECT_EQ(results, QStringList{QStringLiteral("Window: Inbox\nInbox")});
    clock.advance(5);
    EXPECT_EQ(results.size(), 1);
}

TEST_F(ScreenContextCaptureTest, AnUntrustedProcessCompletesAtOnceWithNothing) {
    trust.trusted = false;
    setText(window, QStringLiteral("AXTitle"), QStringLiteral("Inbox"));
    QStringList results;
    capture.capture(targetPid, false, [&](QString text) { results.append(text); });
    capture.waitUntilIdle();
    clock.runPending();
    EXPECT_EQ(results, QStringList{QString()});
    EXPECT_EQ(timed.reads, 0);
    EXPECT_EQ(trust.prompts, 0);
}

} // namespace

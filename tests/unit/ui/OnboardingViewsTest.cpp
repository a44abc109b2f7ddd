// SPDX-License-Identifier: MIT
#include "SignInRig.h"
#include "Wait.h"
#include "app/OnboardingModel.h"
#include "app/SignInModel.h"
#include "overlay/views/ColorConversion.h"
#include "style/BrandPalette.h"
#include "style/MacStyleColors.h"
#include "ui/MacActionButton.h"
#include "ui/MacInputField.h"
#include "ui/OnboardingView.h"
#include "ui/ProviderSignInButton.h"
#include "ui/SignInStep.h"
#include "ui/StepHeader.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using Step = OnboardingModel::Step;

QImage image(QWidget &widget) {
    QImage image(widget.size(), QImage::Format_ARGB32);
    image.fill(Qt::white);
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

bool near(QRgb pixel, const QColor &color, int tolerance = 40) {
    return std::abs(qRed(pixel) - color.red()) + std::abs(qGreen(pixel) - color.green()) +
               std::abs(qBlue(pixel) - color.blue()) <=
           tolerance;
}

// Whether any pixel of `area` leans clearly towards `channel` (thin antialiased strokes never reach the
// full colour on white).
bool shows(const QImage &image, const QRectF &area, int (*channel)(QRgb)) {
    const QRect pixels = area.toAlignedRect().intersected(image.rect());
    for (int y = pixels.top(); y <= pixels.bottom(); ++y)
        for (int x = pixels.left(); x <= pixels.right(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            const int others = qRed(pixel) + qGreen(pixel) + qBlue(pixel) - channel(pixel);
            if (channel(pixel) - others / 2 > 40)
                return true;
        }
    return false;
}

template <typename T> T *child(QWidget &root, const char *name) {
    T *found = root.findChild<T *>(QString::fromLatin1(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
}

// A container whose pages are plain widgets named after their step.
class OnboardingViewTest : public ::testing::Test {
protected:
    OnboardingViewTest()
        : view(model, [this](Step step, OnboardingModel &) {
            auto *page = new QWidget;
            page->setObjectName(QStringLiteral("page%1").arg(int(step)));
            made.append(step);
            return page;
        }) {
        view.resize(700, 600);
        view.show();
    }

    bool footerShown() { return child<QWidget>(view, "onboardingFooter")->isVisible(); }

    OnboardingModel model;
    QList<Step> made;
    OnboardingView view;
};

} // namespace

// A page taller than the window brings the scroll bar, which narrows the column's room: the footer stays
// centred under the column, not across the window.
TEST(OnboardingFooterTest, CentredUnderTheColumnBesideTheScrollBar) {
    OnboardingModel model;
    OnboardingView view(model, [](Step, OnboardingModel &) {
        auto *page = new QWidget;
        page->setMinimumHeight(2000);
        return page;
    });
    model.setStep(Step::permissions);
    view.resize(900, 600);
    view.show();
    QApplication::processEvents();
    auto *column = child<QWidget>(view, "onboardingColumn");
    auto *footer = child<QWidget>(view, "onboardingFooter");
    ASSERT_TRUE(footer->isVisible());
    const auto middle = [&](QWidget *widget) { return widget->mapTo(&view, widget->rect().center()).x(); };
    ASSERT_TRUE(child<QScrollArea>(view, "onboardingScroll")->verticalScrollBar()->isVisible());
    EXPECT_TRUE(waitUntil([&] { return std::abs(middle(footer) - middle(column)) <= 1; }))
        << middle(footer) << " " << middle(column);
}

TEST_F(OnboardingViewTest, SignInPageHasNoFooter) {
    EXPECT_EQ(made, QList<Step>{Step::signIn});
    EXPECT_FALSE(footerShown());
    EXPECT_EQ(child<StepHeader>(view, "stepHeader")->accessibleName(),
              u"1 Sign in, 2 Access, 3 Language, 4 Try it"_qs);
}

TEST_F(OnboardingViewTest, AStepChangeReplacesThePageAndTheFooterFollowsTheModel) {
    QPointer<QWidget> signIn = view.currentPage();
    model.setStep(Step::permissions);
    EXPECT_TRUE(signIn->isHidden()) << "hidden at once, so that it sees itself go";
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(signIn.isNull());
    EXPECT_EQ(view.currentPage()->objectName(), u"page1"_qs);
    EXPECT_TRUE(footerShown());
    auto *back = child<MacActionButton>(view, "onboardingBack");
    auto *next = child<MacActionButton>(view, "onboardingContinue");
    EXPECT_FALSE(back->isVisible());
    EXPECT_FALSE(next->isEnabled());
    EXPECT_GE(next->width(), 118);

    model.setPermissions(true, true);
    ASSERT_TRUE(next->isEnabled());
    QSignalSpy advance(&model, &OnboardingModel::advanceRequested);
    QTest::mouseClick(next, Qt::LeftButton);
    EXPECT_EQ(advance.count(), 1);

    model.setStep(Step::configure);
    EXPECT_TRUE(back->isVisible());
    EXPECT_EQ(next->text(), u"Go to dashboard"_qs);
    EXPECT_EQ(next->accessibleName(), u"Go to dashboard"_qs);
    EXPECT_GE(back->width(), 88);
    EXPECT_GE(next->width(), 158);
    QSignalSpy back_(&model, &OnboardingModel::backRequested);
    QTest::mouseClick(back, Qt::LeftButton);
    EXPECT_EQ(back_.count(), 1);
    model.setBusy(true);
    EXPECT_FALSE(next->isEnabled());
}

TEST_F(OnboardingViewTest, PracticePageStaysAndTheColumnWidens) {
    auto *column = child<QWidget>(view, "onboardingColumn");
    EXPECT_EQ(column->maximumWidth(), 604);
    model.setStep(Step::configure);
    QWidget *practice = view.currentPage();
    EXPECT_EQ(column->maximumWidth(), 984);
    model.setStep(Step::done);
    EXPECT_EQ(view.currentPage(), practice);
    EXPECT_EQ(made, (QList<Step>{Step::signIn, Step::configure}));

    EXPECT_FALSE(model.practiceWide());
    view.resize(900, 600);
    EXPECT_TRUE(model.practiceWide());
    EXPECT_LE(column->width(), 984);
}

TEST(StepHeaderTest, PassedPillsCarryAGreenCheckAndTheCurrentOneIsBlue) {
    StepHeader header;
    header.setPills(OnboardingModel::pills(Step::language, true, false));
    header.resize(header.sizeHint());
    const QImage drawn = image(header);
    const QList<QRectF> pills = header.pillRects();
    ASSERT_EQ(pills.size(), 4);
    int (*green)(QRgb) = [](QRgb pixel) { return qGreen(pixel); };
    int (*blue)(QRgb) = [](QRgb pixel) { return qBlue(pixel); };
    EXPECT_TRUE(shows(drawn, pills[0], green));
    EXPECT_TRUE(shows(drawn, pills[1], green));
    EXPECT_FALSE(shows(drawn, pills[2], green));
    EXPECT_TRUE(shows(drawn, pills[2], blue));
    EXPECT_FALSE(shows(drawn, pills[3], blue));
    EXPECT_EQ(header.accessibleName(), u"✓ Sign in, ✓ Access, 3 Language, 4 Try it"_qs);
}

TEST(ProviderSignInButtonTest, GreyWhileDisabled) {
    ProviderSignInButton button(u"envelope.fill"_qs, u"Send me a code"_qs, toQColor(macAccent()), Qt::white);
    button.resize(300, button.sizeHint().height());
    EXPECT_EQ(button.height(), 48);
    EXPECT_EQ(button.accessibleName(), u"Send me a code"_qs);
    const QPoint edge(8, 24);
    EXPECT_TRUE(near(image(button).pixel(edge), toQColor(macAccent()), 6));
    button.setEnabled(false);
    EXPECT_TRUE(near(image(button).pixel(edge), toQColor(macSecondaryFill()), 6));
    EXPECT_EQ(button.currentForeground(), toQColor(brandSlate()));
}

namespace {

class SignInStepTest : public ::testing::Test, protected SignInRig {
protected:
    SignInStepTest() {
        window.resize(600, 900);
        page = new SignInStep(
            new SignInModel({auth, *session, consentWriter(), workspace,
                             QUrl(u"https://example.com/terms"_qs), QUrl(u"https://example.com/privacy"_qs)}),
            &window);
        window.show();
    }

    QWidget window;
    SignInStep *page;
};

} // namespace

TEST_F(SignInStepTest, ButtonsWaitForConsentAndAPlausibleAddress) {
    auto *google = child<ProviderSignInButton>(*page, "googleButton");
    auto *send = child<ProviderSignInButton>(*page, "sendCodeButton");
    auto *email = child<MacInputField>(*page, "emailField");
    EXPECT_FALSE(google->isEnabled());
    EXPECT_FALSE(send->isEnabled());
    EXPECT_TRUE(email->isEnabled());

    QTest::keyClicks(email, u"user@example.com"_qs);
    EXPECT_FALSE(send->isEnabled());
    child<QCheckBox>(*page, "termsCheckBox")->click();
    EXPECT_EQ(consentWrites, QList<bool>{true});
    EXPECT_TRUE(google->isEnabled());
    EXPECT_TRUE(send->isEnabled());
}

TEST_F(SignInStepTest, GoogleButtonShowsTheFourColouredMarkAtEveryPixelRatio) {
    auto *google = child<ProviderSignInButton>(*page, "googleButton");
    ASSERT_FALSE(google->icon().isNull());
    EXPECT_EQ(google->iconSize(), QSize(18, 18));
    const QList<QColor> brand{QColor(0x4285F4), QColor(0x34A853), QColor(0xFBBC05), QColor(0xEA4335)};
    const auto holds = [](const QImage &drawn, const QColor &color) {
        for (int y = 0; y < drawn.height(); ++y)
            for (int x = 0; x < drawn.width(); ++x)
                if (near(drawn.pixel(x, y), color, 12))
                    return true;
        return false;
    };
    for (const qreal ratio : {1.0, 2.0}) {
        // Drawn for the device's pixels, not a smaller picture scaled up.
        const QPixmap mark = google->icon().pixmap(QSize(18, 18), ratio);
        EXPECT_EQ(mark.size(), QSize(18, 18) * ratio);
        for (const QColor &color : brand)
            EXPECT_TRUE(holds(mark.toImage(), color)) << color.name().toStdString() << " at " << ratio;
    }
    // The button draws it in colour, also while it waits for consent.
    ASSERT_FALSE(google->isEnabled());
    for (const QColor &color : brand)
        EXPECT_TRUE(holds(image(*google), color)) << color.name().toStdString();
}

TEST_F(SignInStepTest, CodeFieldKeepsOnlySixDigitsAndErrorsArePlainText) {
    child<QCheckBox>(*page, "termsCheckBox")->click();
    QTest::keyClicks(child<MacInputField>(*page, "emailField"), u"user@example.com"_qs);
    server.enqueue({200, QByteArrayLiteral("{}")});
    QTest::mouseClick(child<ProviderSignInButton>(*page, "sendCodeButton"), Qt::LeftButton);
    auto *codeForm = child<QWidget>(*page, "codeForm");
    ASSERT_TRUE(waitUntil([&] { return codeForm->isVisible(); }));
    EXPECT_FALSE(child<QWidget>(*page, "addressForm")->isVisible());
    EXPECT_EQ(child<QLabel>(*page, "codePrompt")->text(),
              u"Enter the 6-digit code sent to user@example.com."_qs);

    auto *code = child<MacInputField>(*page, "codeField");
    auto *verify = child<ProviderSignInButton>(*page, "verifyCodeButton");
    QTest::keyClicks(code, u"1a2 b3-4c5d6e7"_qs);
    EXPECT_EQ(code->text(), u"123456"_qs);
    ASSERT_TRUE(verify->isEnabled());

    server.enqueue({401, QByteArrayLiteral(R"({"error":"invalid_code","message":"<b>Wrong</b> code."})")});
    QTest::mouseClick(verify, Qt::LeftButton);
    auto *error = child<QLabel>(*page, "signInError");
    ASSERT_TRUE(waitUntil([&] { return error->isVisible(); }));
    EXPECT_EQ(error->text(), u"<b>Wrong</b> code."_qs);
    EXPECT_EQ(error->textFormat(), Qt::PlainText);
}

TEST_F(SignInStepTest, WaitingRowNamesTheRoadInFlight) {
    child<QCheckBox>(*page, "termsCheckBox")->click();
    auto *row = child<QWidget>(*page, "waitingRow");
    EXPECT_FALSE(row->isVisible());
    QTest::mouseClick(child<ProviderSignInButton>(*page, "googleButton"), Qt::LeftButton);
    EXPECT_TRUE(row->isVisible());
    EXPECT_EQ(child<QLabel>(*page, "waitingText")->text(), u"Waiting for Google…"_qs);
    child<QCheckBox>(*page, "termsCheckBox")->click();
    EXPECT_FALSE(row->isVisible());
    EXPECT_EQ(web.cancelled, 1);
}

TEST_F(SignInStepTest, LinksOpenAndClosingTheWindowWithdrawsConsent) {
    QTest::mouseClick(child<QPushButton>(*page, "termsLink"), Qt::LeftButton);
    QTest::mouseClick(child<QPushButton>(*page, "privacyLink"), Qt::LeftButton);
    EXPECT_EQ(workspace.openedURLs,
              (QList<QUrl>{QUrl(u"https://example.com/terms"_qs), QUrl(u"https://example.com/privacy"_qs)}));

    auto *terms = child<QCheckBox>(*page, "termsCheckBox");
    terms->click();
    window.close();
    EXPECT_EQ(consentWrites, (QList<bool>{true, false}));
    window.show();
    EXPECT_FALSE(terms->isChecked()) << "the page starts afresh";
}

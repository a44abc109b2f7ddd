// SPDX-License-Identifier: MIT
#include "FakeProcessLauncher.h"
#include "Wait.h"
#include "app/InstallLocation.h"
#include "app/InstallLocationGateModel.h"
#include "overlay/views/ColorConversion.h"
#include "platform/BundleLocation.h"
#include "style/BrandPalette.h"
#include "style/MacStyleColors.h"
#include "ui/InstallLocationGate.h"
#include "ui/Keycap.h"
#include "ui/MacActionButton.h"
#include "ui/MacCard.h"
#include "ui/MacIconBadge.h"
#include "ui/MacInputField.h"
#include "ui/PlainLabel.h"

#include <QAccessible>
#include <QApplication>
#include <QEnterEvent>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

QImage image(QWidget &widget) {
    QImage image(widget.size(), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

bool near(QRgb pixel, const QColor &color, int tolerance = 6) {
    return std::abs(qAlpha(pixel) - color.alpha()) <= tolerance &&
           std::abs(qRed(pixel) - color.red()) <= tolerance &&
           std::abs(qGreen(pixel) - color.green()) <= tolerance &&
           std::abs(qBlue(pixel) - color.blue()) <= tolerance;
}

// How many pixels from the top edge, down the middle column, have `color`.
int edgeThickness(const QImage &image, const QColor &color) {
    int count = 0;
    while (count < image.height() && near(image.pixel(image.width() / 2, count), color, 12))
        ++count;
    return count;
}

QColor over(const QColor &fill, double blackOpacity) {
    const auto darken = [&](int component) { return int(std::lround(component * (1 - blackOpacity))); };
    return QColor(darken(fill.red()), darken(fill.green()), darken(fill.blue()));
}

} // namespace

TEST(MacActionButtonTest, FillAndFeedbackByState) {
    MacActionButton primary(QStringLiteral("Continue"), true);
    MacActionButton secondary(QStringLiteral("Later"), false);
    for (MacActionButton *button : {&primary, &secondary}) {
        EXPECT_EQ(button->sizeHint().height(), 44);
        EXPECT_EQ(button->font().pixelSize(), 13);
        button->resize(button->sizeHint());
    }
    EXPECT_EQ(primary.accessibleName(), QStringLiteral("Continue"));
    const QPoint probe(6, 22); // inside the rounded shape, clear of the text
    EXPECT_TRUE(near(image(primary).pixel(probe), toQColor(macAccent())));

    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(&secondary, &enter);
    EXPECT_TRUE(near(image(secondary).pixel(probe), over(toQColor(macSecondaryFill()), 0.05)));
    secondary.setDown(true);
    EXPECT_TRUE(near(image(secondary).pixel(probe), over(toQColor(macSecondaryFill()), 0.1)));

    // Disabled primary: faded secondary fill, no darkening while hovered.
    primary.setEnabled(false);
    QApplication::sendEvent(&primary, &enter);
    const QRgb disabled = image(primary).pixel(probe);
    EXPECT_NEAR(qAlpha(disabled), 204, 2);
    EXPECT_EQ(primary.appearance().text, brandSlate());
    EXPECT_EQ(primary.appearance().feedbackOpacity, 0);
    // Rounded corners: the very corner stays clear.
    EXPECT_EQ(qAlpha(image(secondary).pixel(0, 0)), 0);
}

TEST(MacInputFieldTest, FocusBorderInsideTheMinimumHeight) {
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *field = new MacInputField;
    auto *other = new MacInputField;
    layout->addWidget(field);
    layout->addWidget(other);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(waitUntil([&] { return window.isActiveWindow(); }));
    EXPECT_EQ(field->height(), 44);
    EXPECT_EQ(field->font().pixelSize(), 14);

    other->setFocus();
    ASSERT_TRUE(waitUntil([&] { return other->hasFocus(); }));
    EXPECT_EQ(edgeThickness(image(*field), toQColor(macBorder())), 1);

    field->setFocus();
    ASSERT_TRUE(waitUntil([&] { return field->hasFocus(); }));
    const QImage focused = image(*field);
    EXPECT_EQ(focused.height(), 44);
    EXPECT_EQ(edgeThickness(focused, toQColor(brandBlue())), 2);
    EXPECT_TRUE(near(focused.pixel(focused.width() / 2, 2), Qt::white));
    EXPECT_EQ(field->textMargins(), QMargins(12, 10, 12, 10));
}

TEST(MacCardTest, PaddedRoundedWhiteCard) {
    // Drawn by its parent, which is where its shadow falls.
    QWidget page;
    page.resize(340, 160);
    auto *card = new MacCard(&page);
    auto *content = new QLabel(QStringLiteral("Words"));
    card->contentLayout()->addWidget(content);
    card->setGeometry(20, 10, 300, 120);
    page.show();
    ASSERT_TRUE(waitUntil([&] { return content->isVisible(); }));
    EXPECT_EQ(content->geometry().left(), 20);
    EXPECT_EQ(content->geometry().top(), 20);
    EXPECT_EQ(content->width(), 300 - 40);

    const QImage drawn = image(page).copy(card->geometry().adjusted(0, 0, 0, 6));
    EXPECT_TRUE(near(drawn.pixel(150, 60), Qt::white));
    EXPECT_TRUE(near(drawn.pixel(150, 0), toQColor(brandMist())));
    // A radius of 18: the corner's diagonal leaves the card at about 18 × (1 − 1/√2) ≈ 5.3.
    EXPECT_LT(qAlpha(drawn.pixel(3, 3)), 10);
    EXPECT_GT(qAlpha(drawn.pixel(7, 7)), 200);
    EXPECT_LT(qAlpha(drawn.pixel(1, 8)), 10); // at most the faint shadow
    EXPECT_GT(qAlpha(drawn.pixel(0, 19)), 200);
    // The faint shadow shows below the card.
    EXPECT_GT(qAlpha(drawn.pixel(150, 121)), 0);
    EXPECT_LT(qAlpha(drawn.pixel(150, 121)), 12);
}

TEST(MacIconBadgeTest, TintedSymbolOnFadedSquare) {
    const QColor tint = toQColor(brandGreen());
    MacIconBadge badge(QStringLiteral("checkmark"), tint);
    EXPECT_EQ(badge.size(), QSize(34, 34));
    const QImage drawn = image(badge);
    // The faded square shows between the symbol and the edge.
    EXPECT_NEAR(qAlpha(drawn.pixel(17, 3)), 23, 2);
    bool symbolDrawn = false;
    for (int x = 7; x < 27; ++x)
        symbolDrawn = symbolDrawn || near(drawn.pixel(x, 17), tint, 20);
    EXPECT_TRUE(symbolDrawn);
    EXPECT_EQ(qAlpha(drawn.pixel(0, 0)), 0);
}

TEST(KeycapTest, OneElementNamedByItsLabel) {
    Keycap plain(QStringLiteral("Ctrl"), toQColor(brandBlue()));
    Keycap withSymbol(QStringLiteral("Globe"), toQColor(brandBlue()), QStringLiteral("globe"));
    EXPECT_GT(withSymbol.sizeHint().width(),
              Keycap(QStringLiteral("Globe"), Qt::black).sizeHint().width() + 6);
    EXPECT_EQ(plain.sizeHint().height(), withSymbol.sizeHint().height());
    for (Keycap *keycap : {&plain, &withSymbol}) {
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(keycap);
        ASSERT_NE(accessible, nullptr);
        EXPECT_EQ(accessible->text(QAccessible::Name), keycap->label());
        EXPECT_EQ(accessible->childCount(), 0);
    }
    withSymbol.resize(withSymbol.sizeHint());
    const QImage drawn = image(withSymbol);
    bool tinted = false;
    for (int x = 11; x < 25; ++x)
        for (int y = 0; y < drawn.height(); ++y)
            tinted = tinted || near(drawn.pixel(x, y), toQColor(brandBlue()), 30);
    EXPECT_TRUE(tinted);
}

TEST(InstallLocationGateTest, ButtonFollowsTheModel) {
    struct ReadOnlyBundle final : BundleLocation {
        // What the button showed while the move ran.
        mutable std::function<void()> duringMove;
        QString bundlePath() const override {
            if (duringMove)
                duringMove();
            return QStringLiteral("/nonexistent/Quillora.AppImage");
        }
        bool isApplicationBundle() const override { return true; }
        std::optional<bool> isOnReadOnlyVolume() const override { return true; }
        QString installedLocation() const override {
            return QStringLiteral("/nonexistent/Applications/Q.AppImage");
        }
    } bundle;
    FakeProcessLauncher launcher;
    InstallLocation location(bundle, launcher, [] {});
    InstallLocationGateModel model(
        location, [] {}, [] {});
    InstallLocationGate gate(model);
    auto *primary = gate.findChild<MacActionButton *>(QStringLiteral("gatePrimary"));
    ASSERT_NE(primary, nullptr);
    EXPECT_EQ(primary->text(), QStringLiteral("Move to ~/Applications & relaunch"));
    EXPECT_TRUE(gate.findChild<QWidget *>(QStringLiteral("gateErrorRow"))->isHidden());
    EXPECT_FALSE(primary->showsProgress());
    // Tinted with the brand blue, not the accent.
    primary->resize(primary->sizeHint());
    EXPECT_TRUE(near(image(*primary).pixel(4, primary->height() / 2), toQColor(brandBlue()), 8));
    // "Quit" is borderless, its text in the secondary colour: its darkest pixel is that colour over white.
    auto *quit = gate.findChild<QPushButton *>(QStringLiteral("gateQuit"));
    quit->resize(quit->sizeHint());
    QImage quitImage(quit->size(), QImage::Format_ARGB32);
    quitImage.fill(Qt::white);
    quit->render(&quitImage, QPoint(), QRegion(), QWidget::DrawChildren);
    int darkest = 255;
    for (int y = 0; y < quitImage.height(); ++y)
        for (int x = 0; x < quitImage.width(); ++x)
            darkest = std::min(darkest, qGray(quitImage.pixel(x, y)));
    EXPECT_NEAR(darkest, 255 * (1 - secondaryTextColor(gate).alphaF()), 12);

    const int idleWidth = primary->sizeHint().width();
    bool progressDuringMove = false;
    bool enabledDuringMove = true;
    int widthDuringMove = 0;
    bundle.duringMove = [&] {
        progressDuringMove = primary->showsProgress();
        enabledDuringMove = primary->isEnabled();
        widthDuringMove = primary->sizeHint().width();
    };
    primary->click();
    EXPECT_TRUE(progressDuringMove);
    EXPECT_FALSE(enabledDuringMove);
    EXPECT_GT(widthDuringMove, idleWidth);
    EXPECT_FALSE(primary->showsProgress());
    auto *error = gate.findChild<QLabel *>(QStringLiteral("gateError"));
    EXPECT_TRUE(error->text().startsWith(QStringLiteral("Couldn't move Quillora automatically (")));
    EXPECT_FALSE(error->parentWidget()->isHidden());
    EXPECT_TRUE(primary->isEnabled());
}

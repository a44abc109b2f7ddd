// SPDX-License-Identifier: MIT
#include "DashboardRig.h"
#include "ui/ActivityStatsView.h"
#include "ui/CopyLatestControl.h"
#include "ui/DashboardView.h"
#include "ui/MacActionButton.h"
#include "ui/MainWindow.h"
#include "ui/ReturningPermissionsPage.h"
#include "ui/ShrinkingLabel.h"
#include "ui/StatCell.h"
#include "ui/StatusRow.h"
#include "ui/SymbolLabel.h"

#include <QApplication>
#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QLayout>
#include <QPointer>
#include <QScrollArea>
#include <gtest/gtest.h>

namespace {

class DashboardViewTest : public ::testing::Test, protected DashboardRig {
protected:
    DashboardView *makeView() {
        view = std::make_unique<DashboardView>(new DashboardModel(sources()),
                                               new CopyLatestModel(copyInputs()), nullptr, nullptr);
        return view.get();
    }
    template <typename T> T *child(const char *name) {
        T *found = view->findChild<T *>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    void showAt(int width) {
        view->resize(width, 900);
        view->show();
        QCoreApplication::processEvents();
    }

    std::unique_ptr<DashboardView> view;
};

} // namespace

TEST_F(DashboardViewTest, FourFiguresInOneRowFromTheWideWidth) {
    config.applyServerUsage(1234567, 3467);
    makeView();
    auto *column = child<QWidget>("dashboardColumn");
    auto *stats = child<ActivityStatsView>("activityStats");

    showAt(820);
    EXPECT_TRUE(stats->isWide());
    EXPECT_EQ(column->layout()->contentsMargins().left(), 32);
    const QList<StatCell *> &cells = stats->cells();
    ASSERT_EQ(cells.size(), 4);
    EXPECT_EQ(cells[0]->valueLabel()->text(), QStringLiteral("1 hr"));
    EXPECT_EQ(cells[2]->valueLabel()->text(), QStringLiteral("1,234,567"));
    for (StatCell *cell : cells)
        EXPECT_EQ(cell->y(), cells[0]->y());
    EXPECT_LT(cells[0]->x(), cells[1]->x());
    EXPECT_LT(cells[2]->x(), cells[3]->x());

    showAt(819);
    EXPECT_FALSE(stats->isWide());
    EXPECT_EQ(column->layout()->contentsMargins().left(), 20);
    // The time figures form the first row, the word figures the second.
    EXPECT_EQ(cells[1]->y(), cells[0]->y());
    EXPECT_GT(cells[2]->y(), cells[0]->y());
    EXPECT_EQ(cells[3]->y(), cells[2]->y());
    EXPECT_EQ(cells[2]->x(), cells[0]->x());
}

TEST_F(DashboardViewTest, FiguresFollowTheCoordinatorsChanges) {
    makeView();
    auto *status = child<SymbolLabel>("dashboardStatus");
    EXPECT_EQ(status->text(), QStringLiteral("Ready to dictate"));
    EXPECT_EQ(view->findChild<ActivityStatsView *>()->cells()[0]->valueLabel()->text(),
              QStringLiteral("0 min"));

    recording = true;
    config.recordWords(58);
    view->findChild<DashboardModel *>()->reload();
    EXPECT_EQ(status->text(), QStringLiteral("Listening"));
    EXPECT_EQ(status->symbol(), QStringLiteral("waveform"));
    EXPECT_EQ(view->findChild<ActivityStatsView *>()->cells()[0]->valueLabel()->text(),
              QStringLiteral("1 min"));
    EXPECT_EQ(child<QLabel>("dashboardFooter")->text(), QStringLiteral("Quillora 1.4.2"));
}

namespace {

// The leftmost and rightmost columns of `image` that differ from its corner's colour.
std::pair<int, int> inkSpan(const QImage &image) {
    const QRgb background = image.pixel(0, 0);
    int left = image.width();
    int right = -1;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != background) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
    return {left, right};
}

} // namespace

TEST_F(DashboardViewTest, TaglineFooterAndDividersAsDrawn) {
    grant(false, true);
    makeView();
    showAt(520);
    auto *tagline = child<QLabel>("dashboardTagline");
    EXPECT_GE(tagline->width(), tagline->fontMetrics().horizontalAdvance(tagline->text()));
    EXPECT_LT(tagline->height(), 2 * tagline->fontMetrics().lineSpacing());

    // The footer's text is centred in the column.
    auto *footer = child<QLabel>("dashboardFooter");
    const auto [left, right] = inkSpan(footer->grab().toImage());
    ASSERT_LT(left, right);
    EXPECT_LE(std::abs((left + right) / 2 - footer->width() / 2), 2);

    // The dividers of the system card are hairlines of the border colour, not of the text.
    const auto dividers = child<QWidget>("permissionRows")->findChildren<QFrame *>(QStringLiteral("divider"));
    ASSERT_FALSE(dividers.isEmpty());
    for (QFrame *divider : dividers) {
        const QImage line = divider->grab().toImage();
        int darkest = 255;
        for (int y = 0; y < line.height(); ++y)
            darkest = std::min(darkest, qGray(line.pixel(line.width() / 2, y)));
        EXPECT_GT(darkest, 100);
        EXPECT_LT(darkest, 200);
    }
}

// The padded page, not the step inside it, is at most 540 wide.
TEST(ReturningPermissionsPageTest, PaddedPageIsAtMost540Wide) {
    auto *step = new QLabel(QString(200, u'x'));
    step->setWordWrap(true);
    std::unique_ptr<QWidget> page(new ReturningPermissionsPage(step));
    page->resize(1000, 600);
    page->show();
    QApplication::processEvents();
    EXPECT_EQ(step->width() + 2 * 32, ReturningPermissionsPage::maximumWidth);
    EXPECT_EQ(step->mapTo(page.get(), QPoint(0, 0)).x(), (1000 - step->width()) / 2);
}

TEST_F(DashboardViewTest, AccountRowOnlyWithAToken) {
    makeView();
    showAt(900);
    auto *row = child<QWidget>("accountRow");
    EXPECT_FALSE(row->isVisible());

    store.keychainSave(KeychainStore::sessionTokenAccount, QStringLiteral("token"));
    auth.setAccountName(QStringLiteral("ada@example.com"));
    EXPECT_TRUE(row->isVisible());
    EXPECT_EQ(child<QLabel>("accountText")->text(), QStringLiteral("Signed in as ada@example.com"));
    child<QPushButton>("signOut")->click();
    EXPECT_EQ(calls, QStringList{QStringLiteral("signOut ")});
}

TEST_F(DashboardViewTest, SystemCardRows) {
    grant(true, true);
    loginItems.current = LoginItemService::Status::requiresApproval;
    makeView();
    showAt(900);
    auto *permissionRows = child<QWidget>("permissionRows");
    auto *openLoginItems = child<QPushButton>("openLoginItems");
    EXPECT_FALSE(permissionRows->isVisible());
    // Showing the page read the login item again.
    EXPECT_TRUE(openLoginItems->isVisible());

    grant(false, true);
    EXPECT_TRUE(permissionRows->isVisible());
    EXPECT_EQ(child<StatusRow>("microphoneRow")->stateText(), QStringLiteral("Needed"));
    EXPECT_EQ(child<StatusRow>("accessibilityRow")->stateText(), QStringLiteral("Granted"));

    loginItems.current = LoginItemService::Status::notRegistered;
    auto *toggle = child<QCheckBox>("launchAtLogin");
    toggle->click();
    EXPECT_TRUE(toggle->isChecked());
    EXPECT_EQ(loginItems.registrations, 1);
    EXPECT_FALSE(openLoginItems->isVisible());
    EXPECT_EQ(child<QLabel>("loginItemStatus")->text(),
              QStringLiteral("Quillora will open automatically when you log in, including after a restart."));

    // A refused registration leaves the switch off and offers the settings.
    toggle->click();
    loginItems.registerError = QStringLiteral("no room");
    toggle->click();
    EXPECT_FALSE(toggle->isChecked());
    EXPECT_TRUE(openLoginItems->isVisible());
    openLoginItems->click();
    child<QPushButton>("openSetupAgain")->click();
    EXPECT_EQ(calls, (QStringList{QStringLiteral("openLoginItems"), QStringLiteral("restartOnboarding")}));

    registrationAllowed = false;
    view->findChild<DashboardModel *>()->reload();
    EXPECT_FALSE(toggle->isEnabled());
}

TEST_F(DashboardViewTest, LatestDictationAndItsCopyButton) {
    makeView();
    showAt(900);
    auto *placeholder = child<QLabel>("latestDictationPlaceholder");
    auto *button = child<MacActionButton>("copyLatestButton");
    EXPECT_TRUE(placeholder->isVisible());
    EXPECT_FALSE(child<QScrollArea>("latestDictationScroll")->isVisible());
    EXPECT_FALSE(button->isEnabled());
    EXPECT_EQ(button->text(), QStringLiteral("Copy latest dictation"));

    output = FormattedText{QStringLiteral("Hello there."), QStringLiteral("<b>Hello</b> there.")};
    view->findChild<CopyLatestModel *>()->outputChanged();
    EXPECT_FALSE(placeholder->isVisible());
    EXPECT_EQ(child<QLabel>("latestDictationText")->text(), QStringLiteral("Hello there."));
    EXPECT_TRUE(child<QLabel>("latestDictationText")->textInteractionFlags() & Qt::TextSelectableByMouse);
    button->click();
    EXPECT_EQ(calls, QStringList{QStringLiteral("copy Hello there. <b>Hello</b> there.")});
    EXPECT_EQ(button->text(), QStringLiteral("Copied"));
    EXPECT_EQ(button->accessibleName(), QStringLiteral("Copied"));
}

TEST(StatCellTest, ALongFigureShrinksBeforeItIsCutOff) {
    StatCell cell;
    cell.set(QStringLiteral("1,234,567,890"), QStringLiteral("Words Quillorad"));
    ShrinkingLabel *value = cell.valueLabel();
    const int natural = value->sizeHint().width();
    EXPECT_EQ(value->accessibleName(), QStringLiteral("1,234,567,890"));

    value->resize(natural, value->sizeHint().height());
    EXPECT_EQ(value->fittedFont().pixelSize(), 24);
    EXPECT_EQ(value->shownText(), value->text());

    value->resize(natural * 85 / 100, value->sizeHint().height());
    EXPECT_LT(value->fittedFont().pixelSize(), 24);
    EXPECT_GE(value->fittedFont().pixelSize(), 16);
    EXPECT_EQ(value->shownText(), value->text());

    // Below 0.7 of its size it stays at the smallest size and is cut off.
    value->resize(natural / 2, value->sizeHint().height());
    EXPECT_EQ(value->fittedFont().pixelSize(), 16);
    EXPECT_TRUE(value->shownText().endsWith(QChar(0x2026)));
}

TEST(MainWindowTest, RoutesAndRebuildsEachTimeItIsShown) {
    RootRouter::Page current = RootRouter::Page::dashboard;
    Keychain::Lookup::Status token = Keychain::Lookup::Status::found;
    const auto yes = [] { return true; };
    RootRouter router(
        {yes, yes, yes, yes, [&] { return current != RootRouter::Page::dashboard; }, [&] { return token; }});
    int shown = 0;
    QList<RootRouter::Page> built;
    MainWindow window(
        router,
        [&](RootRouter::Page page) {
            built.append(page);
            auto *widget = new QLabel(QString::number(int(page)));
            widget->setObjectName(QStringLiteral("page"));
            return widget;
        },
        [&] { ++shown; });
    EXPECT_EQ(window.page(), nullptr);

    window.show();
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(built, QList<RootRouter::Page>{RootRouter::Page::dashboard});
    QPointer<QWidget> first = window.page();

    // A change of route builds the new page; a change that keeps the route builds nothing.
    current = RootRouter::Page::returningPermissions;
    router.reevaluate();
    router.reevaluate();
    EXPECT_EQ(built.size(), 2);
    EXPECT_EQ(built.last(), RootRouter::Page::returningPermissions);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(first.isNull());

    // Hidden, the page is gone; shown again, it is built afresh.
    QPointer<QWidget> second = window.page();
    window.hide();
    EXPECT_EQ(window.page(), nullptr);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(second.isNull());
    window.show();
    EXPECT_EQ(shown, 2);
    EXPECT_EQ(built.size(), 3);
    EXPECT_NE(window.page(), nullptr);
}

// SPDX-License-Identifier: MIT
#include "FakeWorkspace.h"
#include "TrayMenuRig.h"
#include "platform/StandardDefaultsKeys.h"
#include "ui/MessageBoxUpdateDialogs.h"
#include "ui/TrayMenu.h"

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <gtest/gtest.h>

namespace {

QStringList texts(const QMenu *menu) {
    QStringList result;
    for (const QAction *action : menu->actions())
        result.append(action->isSeparator() ? u"—"_qs : action->text());
    return result;
}

QAction *action(const QMenu *menu, const char *name) {
    return menu->findChild<QAction *>(QString::fromLatin1(name));
}

// Pixels bright enough to read on a dark panel, and dark enough to read on a light one.
std::pair<int, int> lightAndDarkPixels(const QIcon &icon) {
    const QImage image = icon.pixmap(22).toImage().convertToFormat(QImage::Format_ARGB32);
    int light = 0;
    int dark = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor color = image.pixelColor(x, y);
            if (color.alpha() < 200)
                continue;
            light += color.lightness() > 200;
            dark += color.lightness() < 60;
        }
    }
    return {light, dark};
}

QMessageBox *openBox(const QString &name) {
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (widget->objectName() == name && widget->isVisible())
            return qobject_cast<QMessageBox *>(widget);
    }
    return nullptr;
}

class TrayMenuTest : public ::testing::Test, public TrayMenuRig {};

} // namespace

TEST_F(TrayMenuTest, BuildsTheMenuOnceInOrder) {
    const auto model = makeModel();
    TrayMenu tray(*model);
    QMenu *menu = tray.menu();
    EXPECT_EQ(
        texts(menu),
        (QStringList{u"Hold Right Ctrl to dictate"_qs, u"—"_qs, u"Language: Any language · auto-detect"_qs,
                     u"Screen awareness"_qs, u"Launch at login"_qs, u"Automatic launch needs attention…"_qs,
                     u"—"_qs, u"Open Quillora…"_qs, u"Check for Updates…"_qs, u"Paste Diagnostics"_qs,
                     u"Copy latest dictation"_qs, u"—"_qs, u"Quillora —"_qs, u"Quit Quillora"_qs}));
    const QMenu *diagnostics = menu->findChild<QMenu *>(u"trayPasteDiagnostics"_qs);
    ASSERT_TRUE(diagnostics);
    EXPECT_EQ(texts(diagnostics),
              (QStringList{u"Enable paste logging"_qs, u"Keep dictation on clipboard"_qs,
                           u"Local metadata only; no text or audio"_qs, u"—"_qs,
                           u"Mark last paste as failed"_qs, u"Open diagnostic logs…"_qs}));
    EXPECT_FALSE(action(menu, "trayStatus")->isEnabled());
    EXPECT_FALSE(action(menu, "trayNeedsAttention")->isVisible());
    EXPECT_FALSE(action(menu, "trayCheckForUpdates")->isEnabled());
    EXPECT_FALSE(action(menu, "trayCopyLatest")->isEnabled());
    EXPECT_FALSE(action(menu, "trayKeepClipboard")->isEnabled());
    EXPECT_EQ(action(menu, "trayQuit")->shortcut(), QKeySequence(u"Ctrl+Q"_qs));

    // Updated in place: the same actions carry the new state.
    QAction *status = action(menu, "trayStatus");
    recording = true;
    model->refresh();
    EXPECT_EQ(action(menu, "trayStatus"), status);
    EXPECT_EQ(status->text(), u"Listening… (release your hotkey)"_qs);
}

TEST_F(TrayMenuTest, ChecksFollowTheStateAfterEveryAction) {
    loginItem.registerError = u"The autostart folder is read-only."_qs;
    const auto model = makeModel();
    TrayMenu tray(*model);
    QAction *launch = action(tray.menu(), "trayLaunchAtLogin");

    // The toolkit checks the item before it runs; the failed write clears it again.
    launch->trigger();
    EXPECT_FALSE(launch->isChecked());
    EXPECT_TRUE(action(tray.menu(), "trayNeedsAttention")->isVisible());

    QAction *logging = action(tray.menu(), "trayPasteLogging");
    logging->trigger();
    EXPECT_TRUE(logging->isChecked());
    EXPECT_TRUE(action(tray.menu(), "trayKeepClipboard")->isEnabled());
    EXPECT_EQ(diagnostics.records(u"diagnostics_started"_qs).size(), 1);

    // An outside edit only moves the check.
    diagnostics.standard.setBool(StandardDefaultsKeys::pasteDiagnosticsEnabled, false);
    EXPECT_FALSE(logging->isChecked());
    EXPECT_EQ(diagnostics.records(u"diagnostics_started"_qs).size(), 1);
}

TEST_F(TrayMenuTest, StatusLineFollowsATokenThatComesOrGoesFromOutside) {
    const auto model = makeModel();
    TrayMenu tray(*model);
    QAction *status = action(tray.menu(), "trayStatus");

    // Nothing announces it: the menu finds out as it opens, or by the next poll for panels that never say.
    signedIn = false;
    emit tray.menu()->aboutToShow();
    EXPECT_EQ(status->text(), u"Sign in to start dictating"_qs);
    signedIn = true;
    poll();
    EXPECT_EQ(status->text(), u"Hold Right Ctrl to dictate"_qs);
}

TEST_F(TrayMenuTest, IconWaitsForTheHostAndFillsWhileRecording) {
    trayHost.available = false;
    const auto model = makeModel();
    TrayMenu tray(*model);
    EXPECT_EQ(tray.icon(), nullptr);
    trayHost.available = true;
    clock.advance(TrayMenuModel::trayHostPollInterval);
    ASSERT_NE(tray.icon(), nullptr);
    EXPECT_EQ(tray.icon()->contextMenu(), tray.menu());

    const qint64 idle = tray.icon()->icon().cacheKey();
    recording = true;
    model->refresh();
    EXPECT_NE(tray.icon()->icon().cacheKey(), idle);
}

TEST(TrayIconTest, LegibleOnDarkAndLightPanels) {
    for (const bool filled : {false, true}) {
        const auto [light, dark] = lightAndDarkPixels(TrayMenu::microphoneIcon(filled));
        EXPECT_GT(light, 20) << filled;
        EXPECT_GT(dark, 20) << filled;
    }
    EXPECT_GT(lightAndDarkPixels(TrayMenu::microphoneIcon(true)).first,
              lightAndDarkPixels(TrayMenu::microphoneIcon(false)).first);
}

TEST(MessageBoxUpdateDialogsTest, AnswersAnOfferOnceFromItsButtons) {
    FakeWorkspace workspace;
    MessageBoxUpdateDialogs dialogs(workspace);
    const UpdateOffer installable{u"2.0"_qs, u"1.0"_qs, QUrl(u"https://quillora.app/download"_qs), true};
    struct Case {
        const char *what;
        UpdateOffer offer;
        const char *button; // none: the box is closed
        QList<bool> replies;
        QList<QUrl> opened;
    };
    UpdateOffer pageOnly = installable;
    pageOnly.installable = false;
    UpdateOffer noPage = pageOnly;
    noPage.downloadPage = QUrl();
    const Case cases[] = {
        {"install", installable, "updateAccept", {true}, {}},
        {"later", installable, "updateLater", {false}, {}},
        {"closed", installable, nullptr, {false}, {}},
        {"download page", pageOnly, "updateAccept", {false}, {pageOnly.downloadPage}},
        {"no trusted page", noPage, "updateAccept", {false}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        workspace.openedURLs.clear();
        QList<bool> replies;
        dialogs.offerUpdate(c.offer, [&](bool install) { replies.append(install); });
        QMessageBox *box = openBox(u"updateOffer"_qs);
        ASSERT_TRUE(box);
        EXPECT_TRUE(box->informativeText().contains(u"2.0"_qs));
        if (c.button)
            box->findChild<QPushButton *>(QString::fromLatin1(c.button))->click();
        else
            box->reject();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(replies, c.replies);
        EXPECT_EQ(workspace.openedURLs, c.opened);
        EXPECT_EQ(openBox(u"updateOffer"_qs), nullptr);
    }

    dialogs.showError(u"The downloaded update is incomplete."_qs);
    QMessageBox *error = openBox(u"updateError"_qs);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->informativeText(), u"The downloaded update is incomplete."_qs);
}

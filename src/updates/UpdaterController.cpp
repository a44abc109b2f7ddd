// SPDX-License-Identifier: MIT
#include "updates/UpdaterController.h"

#include "BuildConfig.h"
#include "platform/DefaultsStore.h"
#include "platform/ProcessLauncher.h"
#include "platform/SuiteKeys.h"
#include "updates/UpdateDialogs.h"
#include "updates/UpdateInstaller.h"
#include "updates/UpdateSecurity.h"
#include "updates/UpdateVersion.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>

// The installer has this object as its Qt parent, so it is deleted together with the controller.
UpdaterController::UpdaterController(Dependencies dependencies, QObject *parent)
    : QObject(parent)
    , m_dependencies(std::move(dependencies))
    , m_feedURL(feedURL(m_dependencies.suite))
    , m_installer(new UpdateInstaller(m_dependencies.network, m_dependencies.appImagePath,
                                      m_dependencies.publicKey, this)) {
    connect(m_installer, &UpdateInstaller::finished, this, &UpdaterController::installed);
    // With an empty feed URL, start never runs. m_started then stays false, canCheckForUpdates
    // stays false, and checkForUpdates does nothing.
    if (m_feedURL.isEmpty())
        return;
    // The first value reaches observers from the main queue, as every later one does.
    m_dependencies.clock.post([self = QPointer(this)] {
        // The posted call can run after the controller is destroyed; the QPointer turns it into a
        // no-op.
        if (self)
            self->start();
    });
}

UpdaterController::~UpdaterController() {
    m_nextCheck.cancel();
    // An abort finishes the reply at once; this object must not hear of it any more.
    if (m_feedReply) {
        m_feedReply->disconnect(this);
        m_feedReply->abort();
        m_feedReply->deleteLater();
    }
}

QUrl UpdaterController::feedURL(const DefaultsStore &suite) {
    const QString text =
        suite.stringValue(SuiteKeys::updateFeedURL).value_or(QString::fromUtf8(BuildConfig::updateFeedURL));
    // Surrounding whitespace in the stored text is dropped. In strict mode a malformed text gives
    // an invalid URL instead of a tolerantly corrected one.
    return QUrl(text.trimmed(), QUrl::StrictMode);
}

QByteArray UpdaterController::builtInPublicKey() {
    return QByteArray::fromBase64(QByteArray(BuildConfig::updatePublicKey));
}

void UpdaterController::start() {
    m_started = true;
    // m_started must be set first. Only then does setBusy compute canCheck as true and emit the
    // first change signal.
    setBusy(false);
    scheduleNextCheck();
}

void UpdaterController::scheduleNextCheck() {
    m_nextCheck.cancel();
    double delay = 0;
    // With no stored last check, delay stays 0 and the first automatic check runs as soon as the
    // clock's queue reaches it.
    if (m_dependencies.suite.contains(SuiteKeys::updaterLastCheckTime)) {
        const double elapsed = double(m_dependencies.clock.wallNow().toSecsSinceEpoch() -
                                      m_dependencies.suite.integerValue(SuiteKeys::updaterLastCheckTime));
        // A last check in the future means the wall clock was set back: check now.
        if (elapsed >= 0)
            delay = std::max(0.0, checkInterval - elapsed);
    }
    m_nextCheck = m_dependencies.clock.postAfter(delay, [self = QPointer(this)] {
        // A timer that fires while a check or an install is running does nothing.
        if (self && !self->m_busy)
            self->check(Trigger::automatic);
    });
}

void UpdaterController::checkForUpdates() {
    // Ignored before start and while busy, so a user check never overlaps a running feed request
    // or install.
    if (m_canCheckForUpdates)
        check(Trigger::user);
}

void UpdaterController::check(Trigger trigger) {
    // The pending automatic check is dropped; handleFeed schedules the next one when this check
    // ends.
    m_nextCheck.cancel();
    setBusy(true);
    // A URL that isTrustedUpdateURL rejects never reaches the network. The null reply makes
    // handleFeed report the HTTPS error, and the check time is still recorded.
    if (!isTrustedUpdateURL(m_feedURL)) {
        handleFeed(nullptr, trigger);
        return;
    }
    QNetworkRequest request(m_feedURL);
    // Qt aborts the transfer after 30 000 ms without progress, and the reply finishes with an
    // error.
    request.setTransferTimeout(30'000);
    m_feedReply = m_dependencies.network.get(request);
    connect(m_feedReply, &QNetworkReply::finished, this,
            [this, reply = m_feedReply.data(), trigger] { handleFeed(reply, trigger); });
}

void UpdaterController::handleFeed(QNetworkReply *reply, Trigger trigger) {
    QString error;
    AppcastReader::Result feed;
    if (!reply)
        error = QStringLiteral("The update feed is not offered over HTTPS.");
    else if (reply->error() != QNetworkReply::NoError)
        error = QStringLiteral("The update feed could not be read: %1").arg(reply->errorString());
    else
        feed = AppcastReader::read(reply->readAll());
    // deleteLater, because this runs inside the reply's own finished signal.
    if (reply)
        reply->deleteLater();
    // A transport error or the HTTPS error takes precedence; only a read feed can contribute its
    // own parse error.
    if (error.isEmpty())
        error = feed.error;
    // The time is recorded for failed checks too, so a failing feed is retried after a full
    // interval rather than at once.
    m_dependencies.suite.setInteger(SuiteKeys::updaterLastCheckTime,
                                    m_dependencies.clock.wallNow().toSecsSinceEpoch());
    setBusy(false);
    scheduleNextCheck();
    if (!error.isEmpty()) {
        if (trigger == Trigger::user)
            m_dependencies.dialogs.showError(error);
        return;
    }
    // The comparison uses item.version, while the dialog shows shortVersion when the feed gives
    // one. Example: newest "1.10" against current "1.9" compares 10 with 9 and offers the update.
    if (feed.newest && compareUpdateVersions(feed.newest->version, m_dependencies.currentVersion) > 0)
        offer(*feed.newest);
    else if (trigger == Trigger::user)
        m_dependencies.dialogs.showUpToDate(m_dependencies.currentVersion);
}

void UpdaterController::offer(const AppcastItem &item) {
    const bool installable = m_installer->canInstall();
    const UpdateOffer offer{item.shortVersion.isEmpty() ? item.version : item.shortVersion,
                            m_dependencies.currentVersion, item.downloadPage, installable};
    m_dependencies.dialogs.offerUpdate(offer, [self = QPointer(this), item, installable](bool install) {
        // The dialog may answer much later, so everything is checked again. The answer is dropped
        // if the controller is gone, the user declined, the running file cannot be installed over,
        // or another check or install is running.
        if (!self || !install || !installable || self->m_busy)
            return;
        self->setBusy(true);
        self->m_installer->install(item);
    });
}

// Reached through the installer's finished signal; an empty error means the new file is in place.
void UpdaterController::installed(const QString &error) {
    setBusy(false);
    if (!error.isEmpty()) {
        m_dependencies.dialogs.showError(error);
        return;
    }
    // beforeRelaunch runs before launcher.start, so the new process can take what only one running
    // copy may hold.
    m_dependencies.beforeRelaunch();
    // If the start fails, the installed file stays in place and this process keeps running without
    // asking to quit.
    if (!m_dependencies.launcher.start(m_dependencies.appImagePath, {})) {
        m_dependencies.dialogs.showError(
            QStringLiteral("The update is installed; it starts the next time Quillora is opened."));
        return;
    }
    emit quitRequested();
}

void UpdaterController::setBusy(bool busy) {
    m_busy = busy;
    const bool canCheck = m_started && !busy;
    // The signal is emitted only on a real change; repeated setBusy calls with the same outcome
    // stay quiet.
    if (canCheck == m_canCheckForUpdates)
        return;
    m_canCheckForUpdates = canCheck;
    emit canCheckForUpdatesChanged(canCheck);
}

// SPDX-License-Identifier: MIT
#include <ZentUpdate/manualcheck.h>

#include <ZentUpdate/client.h>
#include <ZentUpdate/updatedialog.h>

#include <QCoreApplication>
#include <QPointer>
#include <QWidget>

namespace ZentUpdate {

namespace {
// How long the up-to-date and failure messages stay, in milliseconds, passed to
// StatusHandler::brief.
constexpr int BriefMessageMs = 5000;
}

void runManualCheck(const Config &config, const QString &appName, QWidget *parent,
                    const StatusHandler &status)
{
    // The client outlives this call; it belongs to the application object
    // until its answer, and is released from the handler that takes it.
    auto *client = new Client(config, QCoreApplication::instance());
    // The window may close before the answer arrives. The QPointer then reads null and the update
    // dialog is skipped.
    const QPointer<QWidget> guardedParent(parent);
    // The version is copied so that the handlers do not depend on config after this function
    // returns.
    const QString currentVersion = config.currentVersion;

    status.progress(QObject::tr("Checking for updates…"));

    // With client as the context object, all three connections end when the client is deleted.
    QObject::connect(
        client, &Client::updateAvailable, client,
        [client, guardedParent, currentVersion, appName, status](const Artifact &artifact) {
            // done() ends the progress message before the dialog opens. The other two handlers get
            // the same effect through brief().
            status.done();
            if (guardedParent) {
                auto *dialog =
                    new UpdateDialog(artifact, currentVersion, appName, guardedParent.data());
                dialog->setAttribute(Qt::WA_DeleteOnClose);
                dialog->show();
            }
            // deleteLater rather than delete, because this runs inside one of the client's own
            // signals.
            client->deleteLater();
        });
    QObject::connect(client, &Client::upToDate, client, [client, currentVersion, appName, status] {
        status.brief(QObject::tr("%1 is up to date (version %2)").arg(appName, currentVersion),
                     BriefMessageMs);
        client->deleteLater();
    });
    QObject::connect(client, &Client::checkFailed, client, [client, status](const QString &reason) {
        status.brief(QObject::tr("Update check failed: %1").arg(reason), BriefMessageMs);
        client->deleteLater();
    });

    // The handlers are connected first, so even an answer emitted during this call reaches them.
    client->checkForUpdate();
}

} // namespace ZentUpdate

// SPDX-License-Identifier: MIT
#include <ZentUpdate/whatsnew.h>

#include <ZentUpdate/client.h>
#include <ZentUpdate/releasenotesfetcher.h>
#include <ZentUpdate/whatsnewdialog.h>

#include "webaddress.h"

#include <QCoreApplication>
#include <QPointer>
#include <QWidget>

namespace ZentUpdate {

namespace {

// How long the "no notes" and failure messages stay, in milliseconds, passed to
// StatusHandler::brief.
constexpr int BriefMessageMs = 5000;

// The dialog is non-modal and deletes itself when closed. A valid downloadUrl makes WhatsNewDialog
// add a download button.
void openWhatsNewDialog(const QString &markdown, const QString &version,
                        const QString &currentVersion, const QString &appName, QWidget *parent,
                        const QUrl &downloadUrl = QUrl())
{
    auto *dialog =
        new WhatsNewDialog(markdown, version, currentVersion, appName, parent, downloadUrl);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->show();
}

// When the running version has no notes: ask the release host for a newer
// build and show its notes with an offer to download it. Every dead end but
// a failed check reports the same brief message; a failed check says why.
void showNewerBuildNotes(const Config &config, const QString &appName,
                         const QPointer<QWidget> &parent, const StatusHandler &status)
{
    // The lambda copies appName, the version and status, so it can be captured into later handlers
    // after this function returns.
    const auto reportNoNotes = [appName, currentVersion = config.currentVersion, status] {
        status.brief(
            QObject::tr("No release notes available for %1 %2").arg(appName, currentVersion),
            BriefMessageMs);
    };

    // The client belongs to the application object. Whichever handler ends the chain releases it.
    auto *client = new Client(config, QCoreApplication::instance());
    QObject::connect(
        client, &Client::updateAvailable, client,
        [client, config, appName, parent, status, reportNoNotes](const Artifact &artifact) {
            // An invalid notes address, or one that is not an allowed web address, is treated as
            // having no notes.
            if (!artifact.releaseNotesUrl.isValid() ||
                !isAllowedWebAddress(artifact.releaseNotesUrl)) {
                reportNoNotes();
                client->deleteLater();
                return;
            }
            // The address-based constructor takes no Config, so the configured time-out is applied
            // on the next line.
            auto *fetcher = new ReleaseNotesFetcher(artifact.releaseNotesUrl, config.appId,
                                                    QCoreApplication::instance());
            fetcher->setTransferTimeout(config.transferTimeoutMs);
            QObject::connect(fetcher, &ReleaseNotesFetcher::notesReady, fetcher,
                             [fetcher, client, artifact, config, appName, parent,
                              status](const QString &markdown) {
                                 // Ends the progress message that showWhatsNewManual started.
                                 status.done();
                                 // Shows the newer build's version and offers its download
                                 // address. Nothing opens if the parent window has closed
                                 // meanwhile.
                                 if (parent)
                                     openWhatsNewDialog(markdown, artifact.version,
                                                        config.currentVersion, appName,
                                                        parent.data(), artifact.url);
                                 // The client is kept until here, then released together with the
                                 // fetcher.
                                 fetcher->deleteLater();
                                 client->deleteLater();
                             });
            QObject::connect(fetcher, &ReleaseNotesFetcher::notesUnavailable, fetcher,
                             [fetcher, client, reportNoNotes] {
                                 reportNoNotes();
                                 fetcher->deleteLater();
                                 client->deleteLater();
                             });
            fetcher->fetch();
        });
    // The running version had no notes and nothing newer exists, so there is nothing to show.
    QObject::connect(client, &Client::upToDate, client, [client, reportNoNotes] {
        reportNoNotes();
        client->deleteLater();
    });
    // The release host could not be asked: that is what the user learns, in
    // the words of the update check, not that there are no notes.
    QObject::connect(client, &Client::checkFailed, client, [client, status](const QString &reason) {
        status.brief(QObject::tr("Couldn't load the release notes: %1").arg(reason),
                     BriefMessageMs);
        client->deleteLater();
    });
    client->checkForUpdate();
}

} // namespace

// The silent variant: it reports no status, and nothing at all happens when the notes are missing.
void showWhatsNew(const Config &config, const QString &appName, QWidget *parent)
{
    // The Config constructor derives the notes address from manifestBaseUrl and currentVersion.
    auto *fetcher = new ReleaseNotesFetcher(config, QCoreApplication::instance());
    const QPointer<QWidget> guardedParent(parent);
    const QString currentVersion = config.currentVersion;

    QObject::connect(fetcher, &ReleaseNotesFetcher::notesReady, fetcher,
                     [fetcher, guardedParent, currentVersion, appName](const QString &markdown) {
                         // Both version arguments are the running version, because these are its
                         // own notes. No download address is passed, so no download button
                         // appears.
                         if (guardedParent)
                             openWhatsNewDialog(markdown, currentVersion, currentVersion, appName,
                                                guardedParent.data());
                         fetcher->deleteLater();
                     });
    QObject::connect(fetcher, &ReleaseNotesFetcher::notesUnavailable, fetcher,
                     [fetcher] { fetcher->deleteLater(); });
    fetcher->fetch();
}

// The manual variant: it reports progress and, when the running version has no notes, goes on to
// look for a newer build.
void showWhatsNewManual(const Config &config, const QString &appName, QWidget *parent,
                        const StatusHandler &status)
{
    status.progress(QObject::tr("Loading release notes…"));
    const QPointer<QWidget> guardedParent(parent);

    auto *fetcher = new ReleaseNotesFetcher(config, QCoreApplication::instance());
    QObject::connect(fetcher, &ReleaseNotesFetcher::notesReady, fetcher,
                     [fetcher, config, appName, guardedParent, status](const QString &markdown) {
                         status.done();
                         if (guardedParent)
                             openWhatsNewDialog(markdown, config.currentVersion,
                                                config.currentVersion, appName,
                                                guardedParent.data());
                         fetcher->deleteLater();
                     });
    QObject::connect(fetcher, &ReleaseNotesFetcher::notesUnavailable, fetcher,
                     [fetcher, config, appName, guardedParent, status] {
                         // This fetcher is finished with, while status and the guarded parent are
                         // passed on. The progress message stays until the next stage ends it.
                         fetcher->deleteLater();
                         showNewerBuildNotes(config, appName, guardedParent, status);
                     });
    fetcher->fetch();
}

} // namespace ZentUpdate

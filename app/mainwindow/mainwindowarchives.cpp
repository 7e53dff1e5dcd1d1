// SPDX-License-Identifier: MIT
// The main window's commands that bring notes in from archives and keep them in
// one: import, backup and restore.
#include "app/mainwindow/mainwindow.h"

#include "services/backupservice.h"
#include "services/importtypes.h"
#include "state/appstate.h"
#include "widgets/messages/plainmessagebox.h"
#include "widgets/statusbar/statusbar.h"
#include "windows/import/archivejobtexts.h"
#include "windows/import/importdialog.h"

#include <QAction>
#include <QFileDialog>
#include <QMessageBox>

namespace {

constexpr int StatusMessageMs = 3000;

} // namespace

void MainWindow::showImportWizard()
{
    auto *wizard = new ImportDialog(m_state, m_jobs, this);
    wizard->setAttribute(Qt::WA_DeleteOnClose);
    wizard->show();
}

void MainWindow::backupDatabase()
{
    const QString path = QFileDialog::getSaveFileName(this, tr("Save Backup"),
                                                      QStringLiteral("zentrio-notes-backup.zip"),
                                                      tr("ZIP Archive (*.zip)"));
    if (path.isEmpty())
        return;

    runArchiveJob(
        ArchiveJobs::Kind::Backup, tr("Backing up notes..."),
        [path](NoteStore *store, const ImportProgressCallback &progress) {
            return BackupService::exportBackup(path, store, progress);
        },
        [this](const ImportResult &result) {
            // A backup that had to leave records out is saved, but it is not the whole
            // store: the user is told so, never that it was saved.
            if (result.errors != 0 || !result.error.isEmpty()) {
                PlainMessageBox::show(this, QMessageBox::Warning, tr("Backup Failed"),
                                      result.error);
                return;
            }
            m_statusBar->showMessage(ArchiveJobTexts::outcome(ArchiveJobs::Kind::Backup, result),
                                     StatusMessageMs);
        });
}

void MainWindow::restoreDatabase()
{
    const QString path = QFileDialog::getOpenFileName(this, tr("Select Backup"), QString(),
                                                      tr("ZIP Archive (*.zip)"));
    if (path.isEmpty())
        return;
    if (!PlainMessageBox::askYesNo(
            this, tr("Restore Backup"),
            tr("Import notes from backup? Existing notes with the same ID will be skipped."))) {
        return;
    }

    // The restored records reach the lists batch by batch, through the repositories' change
    // signals.
    runArchiveJob(
        ArchiveJobs::Kind::Restore, tr("Restoring backup..."),
        [path](NoteStore *store, const ImportProgressCallback &progress) {
            return BackupService::importBackup(path, store, ImportMode::SkipExisting, progress);
        },
        [this](const ImportResult &result) { showRestoreResult(result); });
}

void MainWindow::showRestoreResult(const ImportResult &result)
{
    // The counts take notebooks and notes together, and say so.
    const QString counts =
        tr("Notebooks and notes restored: %1\n"
           "Notebooks and notes already stored, left as they were: %2\n"
           "Records and files that could not be restored: %3")
            .arg(ArchiveJobTexts::number(result.imported), ArchiveJobTexts::number(result.skipped),
                 ArchiveJobTexts::number(result.errors));
    if (result.errors == 0 && result.error.isEmpty()) {
        PlainMessageBox::show(this, QMessageBox::Information, tr("Restore Complete"), counts);
        return;
    }
    // Refused as a whole before anything was written (not a backup, unreadable): the
    // reason alone, without counts that read as if something had been tried.
    if (!result.error.isEmpty() && result.imported == 0 && result.skipped == 0) {
        PlainMessageBox::show(this, QMessageBox::Warning, tr("Restore Failed"),
                              result.error + QLatin1String("\n\n") + tr("Nothing was restored."));
        return;
    }
    // Failed part way, or some records could not be written: said with the reason.
    PlainMessageBox::show(this, QMessageBox::Warning, tr("Restore Failed"),
                          result.error.isEmpty() ? counts
                                                 : counts + QLatin1String("\n\n") + result.error);
}

void MainWindow::runArchiveJob(ArchiveJobs::Kind kind, const QString &text, ArchiveWorker::Job job,
                               std::function<void(const ImportResult &result)> done)
{
    if (!m_archiveWorker) {
        m_archiveWorker = new ArchiveWorker(m_state->store(), this);
        m_archiveWorker->setObjectName(QStringLiteral("archiveWorker"));
    }
    if (m_archiveWorker->isRunning())
        return;
    if (m_jobs)
        m_jobs->track(m_archiveWorker, kind);
    for (QAction *action : std::as_const(m_archiveActions))
        action->setEnabled(false);
    m_statusBar->showProgress(text);
    connect(
        m_archiveWorker, &ArchiveWorker::finished, this,
        [this, done = std::move(done)](const ImportResult &result) {
            m_statusBar->hideProgress();
            for (QAction *action : std::as_const(m_archiveActions))
                action->setEnabled(true);
            if (!m_settlingJobs)
                done(result);
        },
        Qt::SingleShotConnection);
    m_archiveWorker->start(std::move(job));
}

// SPDX-License-Identifier: MIT
// The main window's commands that bring notes in from archives and keep them in
// one: import, backup and restore.
#include "app/mainwindow/mainwindow.h"

#include "services/backupservice.h"
#include "services/importtypes.h"
#include "state/appstate.h"
#include "widgets/messages/plainmessagebox.h"
#include "widgets/statusbar/statusbar.h"
#include "windows/import/importdialog.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QGuiApplication>
#include <QMessageBox>

namespace {

constexpr int StatusMessageMs = 3000;

/**
 * While it lives, the window shows that work is going on: the status bar's busy
 * indicator with its text and the wait cursor. Both are drawn before the work holds
 * the thread, since backup and restore report no progress of their own.
 */
class BusyScope
{
public:
    BusyScope(StatusBar *statusBar, const QString &text) : m_statusBar(statusBar)
    {
        m_statusBar->showProgress(text);
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
    ~BusyScope()
    {
        QGuiApplication::restoreOverrideCursor();
        m_statusBar->hideProgress();
    }

    BusyScope(const BusyScope &) = delete;
    BusyScope &operator=(const BusyScope &) = delete;

private:
    StatusBar *m_statusBar;
};

} // namespace

void MainWindow::showImportWizard()
{
    auto *wizard = new ImportDialog(m_state, this);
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

    ImportResult result;
    {
        BusyScope busy(m_statusBar, tr("Backing up notes..."));
        result = BackupService::exportBackup(path, m_state->store());
    }
    // A backup that had to leave records out is saved, but it is not the whole store:
    // the user is told so, never that it was saved.
    if (result.errors != 0 || !result.error.isEmpty()) {
        PlainMessageBox::show(this, QMessageBox::Warning, tr("Backup Failed"), result.error);
        return;
    }
    m_statusBar->showMessage(tr("Backup saved: %1 notes").arg(result.imported), StatusMessageMs);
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

    ImportResult result;
    {
        BusyScope busy(m_statusBar, tr("Restoring backup..."));
        // The restored records reach the lists through the repositories' change signals.
        result = BackupService::importBackup(path, m_state->store(), ImportMode::SkipExisting);
    }
    // The counts take notebooks and notes together, and say so.
    const QString counts = tr("Notebooks and notes restored: %1\n"
                              "Notebooks and notes already stored, left as they were: %2\n"
                              "Records and files that could not be restored: %3")
                               .arg(result.imported)
                               .arg(result.skipped)
                               .arg(result.errors);
    if (result.errors == 0 && result.error.isEmpty()) {
        PlainMessageBox::show(this, QMessageBox::Information, tr("Restore Complete"), counts);
        return;
    }
    // Failed as a whole, or some records could not be written: said with the reason.
    PlainMessageBox::show(this, QMessageBox::Warning, tr("Restore Failed"),
                          result.error.isEmpty() ? counts
                                                 : counts + QLatin1String("\n\n") + result.error);
}

// SPDX-License-Identifier: MIT
// The main window's commands on whole notebooks: create one from the sidebar's
// "New Notebook…" row, and rename, share or delete one from a notebook row's
// menu (sharing itself lives in mainwindowsync.cpp).
#include "app/mainwindow/mainwindow.h"

#include "app/log/applog.h"
#include "state/appstate.h"
#include "storage/database.h"
#include "storage/notebookrepository.h"
#include "storage/noterepository.h"
#include "storage/notesummary.h"
#include "storage/uuidgenerator.h"
#include "widgets/messages/plainmessagebox.h"
#include "widgets/sidebar/notebooklistwidget.h"
#include "windows/notebookdialog.h"

#include <QAction>
#include <QMenu>
#include <QMessageBox>
#include <QSqlError>

void MainWindow::showNotebookContextMenu(const QString &notebookId, const QPoint &globalPos)
{
    QMenu menu(this);
    connect(menu.addAction(tr("Rename Notebook…")), &QAction::triggered, this,
            [this, notebookId] { renameNotebook(notebookId); });
    // Only while there is someone in the user's group to share with.
    if (m_state->canShare()) {
        connect(menu.addAction(tr("Share Notebook…")), &QAction::triggered, this,
                [this, notebookId] { shareNotebook(notebookId); });
    }
    menu.addSeparator();
    connect(menu.addAction(tr("Delete Notebook")), &QAction::triggered, this,
            [this, notebookId] { deleteNotebook(notebookId); });
    menu.exec(globalPos);
}

void MainWindow::promptNewNotebook()
{
    const QString name = NotebookDialog::createNotebook(this);
    if (name.isEmpty()) {
        m_notebookList->markShown(m_state->currentNotebookId());
        return;
    }

    Notebook notebook;
    notebook.id = UuidGenerator::create();
    notebook.name = name;
    notebook.createdAt = QDateTime::currentDateTimeUtc();
    notebook.updatedAt = notebook.createdAt;
    if (!m_state->notebooks()->insert(notebook)) {
        m_notebookList->markShown(m_state->currentNotebookId());
        PlainMessageBox::show(this, QMessageBox::Warning, tr("Notebook Not Created"),
                              tr("The notebook \"%1\" could not be created.").arg(name));
        return;
    }
    switchNotebook(notebook.id);
    // The insert refilled the sidebar before the notebook became current.
    refreshNotebookSidebar();
}

void MainWindow::renameNotebook(const QString &notebookId)
{
    std::optional<Notebook> notebook = m_state->notebooks()->getById(notebookId);
    if (!notebook)
        return;
    const QString name = NotebookDialog::renameNotebook(this, notebook->name);
    if (name.isEmpty() || name == notebook->name)
        return;

    notebook->name = name;
    notebook->updatedAt = QDateTime::currentDateTimeUtc();
    ++notebook->version;
    notebook->syncStatus = SyncStatus::Pending;
    if (!m_state->notebooks()->update(*notebook))
        PlainMessageBox::show(this, QMessageBox::Warning, tr("Notebook Not Renamed"),
                              tr("The notebook could not be renamed. It keeps its name."));
}

void MainWindow::deleteNotebook(const QString &notebookId)
{
    const std::optional<Notebook> notebook = m_state->notebooks()->getById(notebookId);
    if (!notebook)
        return;

    // The name is the user's own text: shown as it is, never as markup.
    if (!PlainMessageBox::askYesNo(
            this, tr("Delete Notebook"),
            tr("Delete \"%1\"? Its notes will move to All Notes.").arg(notebook->name)))
        return;

    // The notes outside the trash join the notes in no notebook (trashed notes
    // keep their notebook id), all in one transaction announced once: a
    // notebook of thousands of notes would otherwise refill the lists as often.
    NoteRepository *notes = m_state->notes();
    Database *database = notes->database();
    const QList<NoteSummary> notebookNotes = notes->summariesByNotebook(notebookId);
    bool moved = database->transaction();
    for (const NoteSummary &note : notebookNotes) {
        if (!moved)
            break;
        moved = notes->moveToNotebook(note.id, QString());
    }
    moved = moved && database->commit();
    if (!moved) {
        // The notebook stays with all its notes.
        const QString errorText = database->db().lastError().text();
        database->rollback();
        qCWarning(lcApp) << "MainWindow::deleteNotebook failed:" << errorText;
        PlainMessageBox::show(this, QMessageBox::Warning, tr("Notebook Not Deleted"),
                              tr("The notebook could not be deleted. It keeps its notes."));
        return;
    }
    if (!m_state->notebooks()->softDelete(notebookId)) {
        // Its notes are in All Notes already; the empty notebook stays.
        PlainMessageBox::show(this, QMessageBox::Warning, tr("Notebook Not Deleted"),
                              tr("The notebook could not be deleted. Its notes moved to All "
                                 "Notes."));
        refreshNotebookSidebar();
        return;
    }
    switchNotebook(QString());
    refreshNotebookSidebar();
}

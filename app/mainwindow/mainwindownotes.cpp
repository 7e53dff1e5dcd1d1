// SPDX-License-Identifier: MIT
// The main window's notes: the note shown (through its NotePane), the
// note list (through its NoteListController) and the sidebar refreshed after
// changes, new notes, trashing, switching notebooks.
#include "app/mainwindow/mainwindow.h"

#include "state/appstate.h"
#include "storage/notebookrepository.h"
#include "storage/notecounts.h"
#include "storage/noterepository.h"
#include "widgets/notelist/notelistwidget.h"
#include "widgets/sidebar/notebooklistwidget.h"
#include "widgets/statusbar/statusbar.h"
#include "windows/common/noteactions.h"
#include "windows/common/notelistcontroller.h"
#include "windows/common/notepane.h"
#include "windows/notewindow/notewindows.h"

#include <QLineEdit>
#include <QSignalBlocker>
#include <QTimer>

#include <algorithm>
#include <utility>

void MainWindow::loadNoteInEditor(const QString &noteId, bool force)
{
    // Edits the store refuses stay shown, and the list shows the note they belong to.
    if (!m_pane->showNote(noteId, force) && m_pane->isWriteRefused())
        keepShownNoteSelected();
    updateEditorStackPage();
}

void MainWindow::keepShownNoteSelected()
{
    const auto selectShownNote = [this] {
        const QSignalBlocker blocker(m_noteList);
        m_noteList->setCurrentRow(-1);
        m_noteList->selectNote(m_pane->noteId());
    };
    selectShownNote();
    // A click makes its row current first and selects it afterwards, after this ran: once
    // the click is handled, the shown note is selected again, so that the list never
    // highlights another note than the editor shows.
    QTimer::singleShot(0, this, selectShownNote);
}

void MainWindow::saveCurrentNote()
{
    m_pane->saveNote();
}

void MainWindow::refreshNoteList()
{
    // The field's text as it is now, also when its change was not announced.
    m_listController->setSearchText(m_searchEdit->text());
    m_listController->refresh();
    // A read off the thread that was to bring the sidebar's counts may have given way to
    // this one.
    if (m_pending.sidebar && !m_listController->countsComing())
        refreshNotebookSidebar();
}

void MainWindow::showFirstScreen()
{
    if (!m_listController->showFirstScreen(m_state->currentNoteId())) {
        refreshNotebookSidebar();
        return;
    }
    // The counts come with the whole list; until then the sidebar shows none.
    m_notebookList->setNotebooks(m_state->notebooks()->getAll(), {}, m_state->currentNotebookId(),
                                 0);
    m_pending.sidebar = true;
}

void MainWindow::onNotesChanged(const StoreChange &change)
{
    // The window's own save of its note moves the note's row in place; a save that kept
    // the stored text as a note of its own as well is followed as any other change.
    if (m_pane->isOwnChange(change) && change.stored.size() == 1 && change.purged.isEmpty()) {
        if (const std::optional<Note> saved = m_state->notes()->getById(*change.stored.cbegin())) {
            m_listController->followOwnSave(*saved);
            return;
        }
    }
    m_pending.sidebar = true;
    m_listController->notesChanged();
}

void MainWindow::showListedRows(const QString &description, int count)
{
    // A list that selects no row selects the note in the editor where it shows it, as
    // after a search that had left it out. A selected row is left alone: it may be the
    // note the editor is about to show.
    const QString shown = m_pane->noteId();
    if (!shown.isEmpty() && m_noteList->selectedNoteId().isEmpty()) {
        const QSignalBlocker blocker(m_noteList);
        m_noteList->selectNote(shown);
    }
    // The list words its times afresh; the header says the same.
    m_pane->refreshMeta();
    m_statusBar->setNotebookInfo(description, count);
}

void MainWindow::flushPendingRefresh()
{
    m_listController->flushPendingRefresh();
}

void MainWindow::refreshAfterChanges()
{
    const PendingRefresh pending = std::exchange(m_pending, PendingRefresh());
    if (!pending.sidebar)
        return;
    // The counts of a large store come with its list, read off this thread.
    if (m_listController->countsComing()) {
        m_pending.sidebar = true;
        m_countsAwaited = m_sidebarReads;
        return;
    }
    refreshNotebookSidebar();
}

void MainWindow::refreshNotebookSidebar()
{
    m_pending.sidebar = false;
    // Counts read elsewhere before this are older than these.
    ++m_sidebarReads;
    const NoteCounts counts = m_state->notes()->counts();
    m_notebookList->setNotebooks(m_state->notebooks()->getAll(), counts.byNotebook,
                                 m_state->currentNotebookId(), counts.deleted);
}

void MainWindow::showReadCounts(const NoteCounts &counts)
{
    if (!m_countsAwaited || *m_countsAwaited != m_sidebarReads)
        return;
    m_countsAwaited.reset();
    // Changes since the read bring another read, with their counts.
    if (!m_listController->isRefreshPending())
        m_pending.sidebar = false;
    m_notebookList->setNotebooks(m_state->notebooks()->getAll(), counts.byNotebook,
                                 m_state->currentNotebookId(), counts.deleted);
}

void MainWindow::onNewNote()
{
    // Edits the store refused stay shown.
    if (!m_pane->saveNote() && m_pane->isWriteRefused())
        return;

    const QString noteId = m_pane->actions()->createNote(m_state->currentNotebookId());
    if (noteId.isEmpty())
        return;

    // The list shows the new note (a search it does not match leaves it
    // unlisted, and it is still shown), ready for its first line.
    flushPendingRefresh();
    m_noteList->selectNote(noteId);
    loadNoteInEditor(noteId, false);
    m_pane->focusEditor();
}

void MainWindow::onPrintNote()
{
    m_pane->print();
}

void MainWindow::onPrintPreview()
{
    m_pane->printPreview();
}

void MainWindow::showVersionHistory()
{
    m_pane->showVersionHistory();
}

QString MainWindow::snapshotBaseBody() const
{
    return m_pane->snapshotBaseBody();
}

void MainWindow::onNewNoteInWindow()
{
    m_noteWindows->openNew();
}

void MainWindow::onDeleteNote(bool confirm)
{
    trashNote(m_noteList->selectedNoteId(), confirm);
}

void MainWindow::trashNote(const QString &noteId, bool confirm)
{
    if (noteId.isEmpty())
        return;

    NoteActions *actions = m_pane->actions();
    if (confirm && !actions->confirmTrash(noteId))
        return;

    const int row = m_noteList->currentRow();
    if (m_pane->noteId() == noteId && !releaseShownNote())
        return;

    NoteRepository *notes = m_state->notes();
    const std::optional<qint64> rowId = notes->rowIdOf(noteId);
    if (!actions->trash(noteId))
        return;
    // The list goes on without the note at once; a search shown is only run
    // again behind.
    flushPendingRefresh();
    if (rowId) {
        std::vector<qint64> rows = m_noteList->noteRowIds();
        const auto listedAt = std::find(rows.begin(), rows.end(), *rowId);
        if (listedAt != rows.end()) {
            rows.erase(listedAt);
            m_listController->showRows(std::move(rows));
        }
    }

    const int count = m_noteList->count();
    if (count == 0) {
        updateEditorStackPage();
        return;
    }
    m_noteList->setCurrentRow(std::min(row, count - 1));
    const QString selected = m_noteList->selectedNoteId();
    if (!selected.isEmpty()) {
        loadNoteInEditor(selected, false);
        m_state->setCurrentNoteId(selected);
    }
}

bool MainWindow::releaseShownNote()
{
    // The note keeps what was typed into it, in the trash as well.
    if (m_pane->release())
        return true;
    keepShownNoteSelected();
    return false;
}

void MainWindow::switchNotebook(const QString &notebookId)
{
    m_state->setCurrentNotebookId(notebookId);
    refreshNoteList();
    // The sidebar, the list and the editor show the same thing.
    m_notebookList->markShown(m_state->currentNotebookId());
    showListedNote();
}

void MainWindow::showListedNote()
{
    const QString shown = m_pane->noteId();
    // Search results come from every notebook.
    if (shown.isEmpty() || m_listController->isSearching())
        return;
    if (m_noteList->selectedNoteId() != shown)
        m_noteList->selectNote(shown);
    if (m_noteList->selectedNoteId() == shown)
        return;
    if (m_noteList->count() > 0) {
        // The selection handler shows it, storing the edits of the note left first.
        m_noteList->setCurrentRow(0);
        return;
    }
    if (!releaseShownNote())
        return;
    m_state->setCurrentNoteId(QString());
    updateEditorStackPage();
}

bool MainWindow::showOtherNote(const QString &noteId)
{
    loadNoteInEditor(noteId, false);
    return m_pane->noteId() == noteId;
}

void MainWindow::followCurrentNote(const QString &noteId)
{
    if (noteId.isEmpty() || noteId == m_pane->noteId())
        return;
    // Shown first, so that the list's selection change finds it shown already.
    if (!showOtherNote(noteId))
        return;
    m_noteList->selectNote(noteId);
    m_state->setCurrentNoteId(noteId);
}

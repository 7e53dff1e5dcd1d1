// SPDX-License-Identifier: MIT
// The main window's notes: the note shown (through its NoteController),
// refilling the note list and the sidebar, new notes, trashing, switching
// notebooks.
#include "app/mainwindow/mainwindow.h"

#include "editor/noteeditor.h"
#include "editor/noteheaderbar.h"
#include "state/appstate.h"
#include "storage/backgroundsearch.h"
#include "storage/database.h"
#include "storage/notebookrepository.h"
#include "storage/noterepository.h"
#include "storage/preferencekeys.h"
#include "storage/preferencesrepository.h"
#include "storage/uuidgenerator.h"
#include "widgets/notelist/notelistwidget.h"
#include "widgets/sidebar/notebooklistwidget.h"
#include "widgets/statusbar/statusbar.h"
#include "windows/common/notecontroller.h"
#include "windows/notewindow/notewindows.h"

#include <QLineEdit>
#include <QSignalBlocker>
#include <QTimer>

#include <algorithm>
#include <utility>

namespace {

/// How often a refresh waiting for a transaction looks whether it has ended.
constexpr int TransactionPollMs = 20;
/// The rows read at start-up before the whole list: more than a tall window shows.
constexpr int FirstScreenRows = 64;

/// The body of a new note: one empty line.
const QString EmptyBody = QStringLiteral("[{\"insert\":\"\\n\"}]");

} // namespace

void MainWindow::loadNoteInEditor(const QString &noteId, bool force)
{
    // Edits the store refuses stay shown, and the list shows the note they belong to.
    if (!m_notes->showNote(noteId, force) && m_notes->isWriteRefused())
        keepShownNoteSelected();
    updateEditorStackPage();
}

void MainWindow::keepShownNoteSelected()
{
    const auto selectShownNote = [this] {
        const QSignalBlocker blocker(m_noteList);
        m_noteList->setCurrentRow(-1);
        m_noteList->selectNote(m_editor->noteId());
    };
    selectShownNote();
    // A click makes its row current first and selects it afterwards, after this ran: once
    // the click is handled, the shown note is selected again, so that the list never
    // highlights another note than the editor shows.
    QTimer::singleShot(0, this, selectShownNote);
}

void MainWindow::saveCurrentNote()
{
    m_notes->save();
}

void MainWindow::refreshNoteList()
{
    m_pending.list = false;
    m_firstScreenOnly = false;
    const QString query = m_searchEdit->text().trimmed();
    if (query.isEmpty()) {
        dropSearch();
        showListedRows(unsearchedRowIds());
        return;
    }
    // Ranked off this thread, most often since the last keystroke: the list shows
    // its rows now, or when they come.
    if (m_searchState.text != query)
        prepareSearch(query);
    m_searchState.wanted = true;
    if (m_searchState.done)
        onSearchFinished(query, std::exchange(m_searchState.rowIds, {}));
}

void MainWindow::prepareSearch(const QString &text)
{
    dropSearch();
    if (text.isEmpty())
        return;
    m_searchState.text = text;
    m_search->start(text);
}

void MainWindow::dropSearch()
{
    m_search->cancel();
    m_searchState = SearchState();
}

void MainWindow::onSearchFinished(const QString &text, const std::vector<qint64> &rowIds)
{
    if (text != m_searchState.text)
        return;
    if (!m_searchState.wanted) {
        m_searchState.done = true;
        m_searchState.rowIds = rowIds;
        return;
    }
    m_searchState = SearchState();
    showListedRows(rowIds);
}

const std::vector<qint64> &MainWindow::unsearchedRowIds()
{
    NoteRepository *notes = m_state->notes();
    const QString notebookId = m_state->currentNotebookId();
    // Steno mode lists the oldest first, as written; search results keep their rank.
    const bool steno = m_state->preferences()->getBool(PreferenceKeys::StenoMode, false);
    if (!m_unsearched.valid || m_unsearched.notebookId != notebookId ||
        m_unsearched.steno != steno) {
        std::vector<qint64> read =
            notebookId.isEmpty() ? notes->rowIds() : notes->rowIdsByNotebook(notebookId);
        if (steno)
            std::reverse(read.begin(), read.end());
        m_unsearched = {true, notebookId, steno, std::move(read)};
    }
    return m_unsearched.rowIds;
}

void MainWindow::showListedRows(std::vector<qint64> rowIds)
{
    // The list words its times afresh; the header says the same.
    m_headerBar->refreshMeta();
    const int count = int(rowIds.size());
    m_noteList->setNoteRows(std::move(rowIds), m_state->notes());
    const QString query = m_searchEdit->text().trimmed();
    if (count == 0 && !query.isEmpty()) {
        // An empty list beside a search says why it is empty.
        const QString nothing = tr("No notes match \u201C%1\u201D").arg(query);
        m_noteList->setEmptyText(nothing);
        m_statusBar->setNotebookInfo(nothing, -1);
        return;
    }
    m_noteList->setEmptyText(QString());
    m_statusBar->setNotebookInfo(listName(), count);
}

QString MainWindow::listName() const
{
    const QString notebookId = m_state->currentNotebookId();
    if (!notebookId.isEmpty()) {
        if (const std::optional<Notebook> notebook = m_state->notebooks()->getById(notebookId))
            return notebook->name;
    }
    return tr("All Notes");
}

void MainWindow::showFirstScreen()
{
    NoteRepository *notes = m_state->notes();
    const QString notebookId = m_state->currentNotebookId();
    const bool steno = m_state->preferences()->getBool(PreferenceKeys::StenoMode, false);
    std::vector<qint64> rows =
        notes->firstRowIds(notebookId.isEmpty() ? std::nullopt : std::optional<QString>(notebookId),
                           FirstScreenRows, steno);
    // A short list is the whole list; and the note shown last must be listed to be
    // selected.
    const std::optional<qint64> current = notes->rowIdOf(m_state->currentNoteId());
    if (rows.size() < size_t(FirstScreenRows) ||
        (current && std::find(rows.cbegin(), rows.cend(), *current) == rows.cend())) {
        refreshNoteList();
        refreshNotebookSidebar();
        return;
    }
    m_noteList->setNoteRows(std::move(rows), notes);
    // The counts come with the whole list; until then the rows show none.
    m_statusBar->setNotebookInfo(listName(), -1);
    m_notebookList->setNotebooks(m_state->notebooks()->getAll(), {}, notebookId, 0);
    m_pending.list = true;
    m_pending.sidebar = true;
    m_firstScreenOnly = true;
}

void MainWindow::onNotesChanged()
{
    if (const Note *saved = m_notes->noteBeingSaved()) {
        followOwnSave(*saved);
        return;
    }
    m_unsearched.valid = false;
    // A search ranked before the change is ranked again.
    dropSearch();
    m_pending.list = true;
    m_pending.sidebar = true;
    m_pending.shownNote = true;
    scheduleRefresh();
}

void MainWindow::scheduleRefresh()
{
    if (!m_refreshTimer->isActive())
        m_refreshTimer->start(0);
}

void MainWindow::onRefreshDue()
{
    // Changes inside a transaction are shown once it has ended, committed or not.
    if (m_state->notes()->database()->isInTransaction()) {
        m_refreshTimer->start(TransactionPollMs);
        return;
    }
    flushPendingRefresh();
}

void MainWindow::flushPendingRefresh()
{
    m_refreshTimer->stop();
    const PendingRefresh pending = std::exchange(m_pending, PendingRefresh());
    // The list, then the sidebar, then the shown note, which sees the list refilled.
    if (pending.list)
        refreshNoteList();
    if (pending.sidebar)
        refreshNotebookSidebar();
    if (pending.shownNote)
        checkShownNoteAfterChange();
}

void MainWindow::followOwnSave(const Note &note)
{
    // A search shown is ranked again: the saved text may match otherwise.
    const bool searching = !m_searchEdit->text().trimmed().isEmpty();
    if (searching) {
        dropSearch();
        m_pending.list = true;
        scheduleRefresh();
    }
    if (m_unsearched.valid && placeSavedNote(note)) {
        if (!searching && !m_pending.list)
            showListedRows(m_unsearched.rowIds);
        return;
    }
    m_unsearched.valid = false;
    m_pending.list = true;
    scheduleRefresh();
}

bool MainWindow::placeSavedNote(const Note &note)
{
    NoteRepository *notes = m_state->notes();
    std::vector<qint64> &rows = m_unsearched.rowIds;
    const std::optional<qint64> rowId = notes->rowIdOf(note.id);
    if (!rowId)
        return false;
    const auto listedAt = std::find(rows.begin(), rows.end(), *rowId);
    // A note of another notebook: this list does not change.
    if (listedAt == rows.end())
        return true;
    rows.erase(listedAt);

    // The list is in the order of the update times, newest first (oldest first in
    // steno mode), and the saved note goes where its new time puts it: at the top,
    // unless a clock ran ahead somewhere. The times of the rows it passes are read
    // as it goes. Should another note have the very same time, or one be gone, the
    // order depends on more than the times: the list is read again.
    const QDateTime saved = note.updatedAt;
    const bool steno = m_unsearched.steno;
    bool decided = true;
    const auto place = std::partition_point(rows.begin(), rows.end(), [&](qint64 row) {
        const QDateTime time = notes->summariesOfRows({row}).value(row).updatedAt;
        decided = decided && time.isValid() && time != saved;
        return steno ? time < saved : time > saved;
    });
    if (!decided)
        return false;
    rows.insert(place, *rowId);
    return true;
}

void MainWindow::refreshNotebookSidebar()
{
    m_pending.sidebar = false;
    m_notebookList->setNotebooks(m_state->notebooks()->getAll(),
                                 m_state->notes()->countByNotebook(), m_state->currentNotebookId(),
                                 m_state->notes()->countDeleted());
}

void MainWindow::onNewNote()
{
    // Edits the store refused stay shown.
    if (!m_notes->save() && m_notes->isWriteRefused())
        return;

    Note note;
    note.id = UuidGenerator::create();
    note.notebookId = m_state->currentNotebookId();
    note.body = EmptyBody;
    note.createdAt = QDateTime::currentDateTimeUtc();
    note.updatedAt = note.createdAt;
    note.modifiedAt = note.createdAt;
    if (!m_state->notes()->insert(note))
        return;

    // The list shows the new note (a search it does not match leaves it
    // unlisted, and it is still shown), ready for its first line.
    flushPendingRefresh();
    m_noteList->selectNote(note.id);
    loadNoteInEditor(note.id, false);
    m_editor->setFocus();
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

    if (confirm && !NoteController::confirmTrash(this, m_state->notes(), noteId))
        return;

    const int row = m_noteList->currentRow();
    if (m_editor->noteId() == noteId && !releaseShownNote())
        return;

    NoteRepository *notes = m_state->notes();
    const std::optional<qint64> rowId = notes->rowIdOf(noteId);
    if (!notes->softDelete(noteId))
        return;
    // The list goes on without the note at once; a search shown is only run
    // again behind.
    flushPendingRefresh();
    if (rowId) {
        std::vector<qint64> rows = m_noteList->noteRowIds();
        const auto listedAt = std::find(rows.begin(), rows.end(), *rowId);
        if (listedAt != rows.end()) {
            rows.erase(listedAt);
            showListedRows(std::move(rows));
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
    if (m_notes->release())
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
    const QString shown = m_editor->noteId();
    // Search results come from every notebook.
    if (shown.isEmpty() || !m_searchEdit->text().trimmed().isEmpty())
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
    return m_editor->noteId() == noteId;
}

void MainWindow::followCurrentNote(const QString &noteId)
{
    if (noteId.isEmpty() || noteId == m_editor->noteId())
        return;
    // Shown first, so that the list's selection change finds it shown already.
    if (!showOtherNote(noteId))
        return;
    m_noteList->selectNote(noteId);
    m_state->setCurrentNoteId(noteId);
}

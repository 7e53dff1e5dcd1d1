// SPDX-License-Identifier: MIT
// The main window's note controller: loading a note into the editor, the save
// and snapshot rules, refilling the note list and the sidebar, new notes,
// trashing, switching notebooks, following changes made elsewhere, printing.
#include "mainwindow.h"

#include "appstate.h"
#include "common/notebodywriter.h"
#include "dateutil.h"
#include "editortoolbar.h"
#include "notebookrepository.h"
#include "noteeditor.h"
#include "noteheaderbar.h"
#include "notelist/notelistwidget.h"
#include "noterepository.h"
#include "notesummary.h"
#include "preferencekeys.h"
#include "preferencesrepository.h"
#include "printing/noteprinter.h"
#include "sidebar/notebooklistwidget.h"
#include "statusbar/statusbar.h"
#include "uuidgenerator.h"

#include <QLineEdit>
#include <QMessageBox>

#include <algorithm>

namespace {

constexpr int StatusMessageMs = 3000;

/// The body of a new note: one empty line.
const QString EmptyBody = QStringLiteral("[{\"insert\":\"\\n\"}]");

} // namespace

void MainWindow::loadNoteInEditor(const QString &noteId, bool force)
{
    const std::optional<Note> note = m_state->notes()->getById(noteId);
    if (!note) {
        clearEditor();
        m_snapshotBaseBody.clear();
        updateEditorStackPage();
        return;
    }

    m_editor->loadNote(note->id, note->body, force);
    m_shownStoredBody = note->body;
    m_shownEditorBody = m_editor->saveToDelta();
    // A note shared without the permission to edit it is shown read-only.
    const bool editable = note->canEdit();
    m_toolbar->setEditorActive(editable);
    if (!editable)
        m_editor->setReadOnly(true);
    m_headerBar->setEditorActive(editable);

    m_headerBar->setNotebookName(notebookNameOf(*note));

    const QString date = DateUtil::formatListDate(note->updatedAt);
    const int words = m_editor->wordCount();
    m_headerBar->setMeta(words < 1 ? tr("Updated %1").arg(date)
                                   : tr("Updated %1 · %2 words").arg(date, QString::number(words)));
    m_headerBar->setIncludeInTodosChecked(m_state->notes()->includeInTodos(note->id));

    // The editor's own form of the stored body, so that a body stored in another
    // form is not taken for an edit; an empty stored body gives no base.
    m_snapshotBaseBody = note->body.isEmpty() ? QString() : m_shownEditorBody;
    updateEditorStackPage();
}

QString MainWindow::notebookNameOf(const Note &note) const
{
    if (note.notebookId.isEmpty())
        return QString();
    const std::optional<Notebook> notebook = m_state->notebooks()->getById(note.notebookId);
    return notebook ? notebook->name : QString();
}

void MainWindow::clearEditor()
{
    m_editor->clearNote();
    m_shownStoredBody.clear();
    m_shownEditorBody.clear();
    m_toolbar->setEditorActive(false);
    m_headerBar->setEditorActive(false);
}

void MainWindow::saveCurrentNote()
{
    storeEditorBody();
}

bool MainWindow::storeEditorBody()
{
    const QString noteId = m_editor->noteId();
    if (noteId.isEmpty() || m_editor->isReadOnly())
        return true;
    std::optional<Note> note = m_state->notes()->getById(noteId);
    if (!note)
        return false;
    const QString body = m_editor->saveToDelta();
    // An unchanged body writes nothing, and so starts no sync. Neither does the
    // editor's form of the body it loaded: the user changed nothing, and the
    // stored body may be newer by now.
    if (body == note->body || body == m_shownEditorBody)
        return true;

    // Unlike NoteBodyWriter::write, a refused write is not announced.
    m_noteBeingStored = &*note;
    const bool stored = NoteBodyWriter::store(m_state->notes(), *note, body);
    m_noteBeingStored = nullptr;
    if (!stored)
        return false;
    m_shownStoredBody = body;
    m_shownEditorBody = body;
    // Note windows showing this note reload it; this window ignores its own news.
    m_state->emitNoteUpdatedFrom(noteId, this);
    return true;
}

void MainWindow::saveVersionIfChanged()
{
    const QString noteId = m_editor->noteId();
    if (noteId.isEmpty() || m_editor->isReadOnly() || m_snapshotBaseBody.isEmpty())
        return;
    const QString body = m_editor->saveToDelta();
    if (body.isEmpty() || body == m_snapshotBaseBody)
        return;
    if (NoteBodyWriter::writeSnapshot(m_state, noteId, body))
        m_snapshotBaseBody = body;
}

void MainWindow::refreshNoteList()
{
    NoteRepository *notes = m_state->notes();
    const QString query = m_searchEdit->text().trimmed();
    const QString notebookId = m_state->currentNotebookId();

    // Summaries: the rows need no bodies, which keeps this quick on large stores.
    QList<NoteSummary> listed;
    if (!query.isEmpty()) {
        listed = notes->searchSummaries(query);
    } else {
        // Steno mode lists the oldest first, as written; search results keep their rank.
        const bool steno = m_state->preferences()->getBool(PreferenceKeys::StenoMode, false);
        if (!m_unsearched.valid || m_unsearched.notebookId != notebookId ||
            m_unsearched.steno != steno) {
            QList<NoteSummary> read =
                notebookId.isEmpty() ? notes->summaries() : notes->summariesByNotebook(notebookId);
            if (steno)
                std::reverse(read.begin(), read.end());
            m_unsearched = {true, notebookId, steno, std::move(read)};
        }
        listed = m_unsearched.summaries;
    }
    m_noteList->setNotes(listed);

    QString label = tr("All Notes");
    if (!notebookId.isEmpty()) {
        if (const std::optional<Notebook> notebook = m_state->notebooks()->getById(notebookId))
            label = notebook->name;
    }
    m_statusBar->setNotebookInfo(label, int(listed.size()));
}

void MainWindow::keepUnsearchedListCurrent()
{
    if (!m_unsearched.valid)
        return;
    m_unsearched.valid = false;
    if (!m_noteBeingStored)
        return;
    const Note &note = *m_noteBeingStored;
    QList<NoteSummary> &rows = m_unsearched.summaries;
    const auto listedAt = std::find_if(
        rows.begin(), rows.end(), [&note](const NoteSummary &row) { return row.id == note.id; });
    if (listedAt == rows.end())
        return;
    rows.erase(listedAt);
    // The list is in the order of the update times, newest first (oldest first in steno
    // mode), and the saved note goes where its new time puts it: at the top, unless a
    // clock ran ahead somewhere. Should another note have the very same time, the order
    // depends on more than the times: the list is read again.
    const NoteSummary saved = NoteSummary::fromNote(note);
    const bool steno = m_unsearched.steno;
    const auto place =
        std::partition_point(rows.begin(), rows.end(), [&saved, steno](const NoteSummary &row) {
            return steno ? row.updatedAt < saved.updatedAt : row.updatedAt > saved.updatedAt;
        });
    if (place != rows.end() && place->updatedAt == saved.updatedAt)
        return;
    rows.insert(place, saved);
    m_unsearched.valid = true;
}

void MainWindow::refreshNotebookSidebar()
{
    m_notebookList->setNotebooks(m_state->notebooks()->getAll(),
                                 m_state->notes()->countByNotebook(), m_state->currentNotebookId(),
                                 int(m_state->notes()->deletedSummaries().size()));
}

void MainWindow::onNewNote()
{
    saveCurrentNote();

    Note note;
    note.id = UuidGenerator::create();
    note.notebookId = m_state->currentNotebookId();
    note.body = EmptyBody;
    note.createdAt = QDateTime::currentDateTimeUtc();
    note.updatedAt = note.createdAt;
    note.modifiedAt = note.createdAt;
    if (!m_state->notes()->insert(note))
        return;

    // The insert has refilled the list already; a search the new note does not
    // match leaves it unlisted, and it is still shown.
    m_noteList->selectNote(note.id);
    loadNoteInEditor(note.id, false);
}

void MainWindow::onNewNoteInWindow()
{
    m_state->openNewNoteWindow();
}

void MainWindow::onDeleteNote(bool confirm)
{
    trashNote(m_noteList->selectedNoteId(), confirm);
}

void MainWindow::trashNote(const QString &noteId, bool confirm)
{
    if (noteId.isEmpty())
        return;

    if (confirm) {
        const std::optional<Note> note = m_state->notes()->getById(noteId);
        const QString title = note ? note->title() : QString();
        const QString name = title.isEmpty() ? tr("this note") : title;
        // The title is the user's own text: shown as it is, never as markup.
        QMessageBox box(QMessageBox::Question, tr("Move to Trash"),
                        tr("Move \"%1\" to Trash?").arg(name), QMessageBox::Yes | QMessageBox::No,
                        this);
        box.setTextFormat(Qt::PlainText);
        box.setDefaultButton(QMessageBox::No);
        if (box.exec() != QMessageBox::Yes)
            return;
    }

    const int row = m_noteList->currentRow();
    if (m_editor->noteId() == noteId)
        releaseTrashedNote();

    // Its change signals refill the list before the next line runs.
    m_state->notes()->softDelete(noteId);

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

void MainWindow::releaseTrashedNote()
{
    // The note keeps what was typed into it, in the trash as well.
    saveCurrentNote();
    clearEditor();
    m_snapshotBaseBody.clear();
}

void MainWindow::switchNotebook(const QString &notebookId)
{
    m_state->setCurrentNotebookId(notebookId);
    refreshNoteList();
}

void MainWindow::reloadShownNote(bool force)
{
    const QString noteId = m_editor->noteId();
    if (noteId.isEmpty())
        return;
    // Replacing the document would drop what the user typed since the last
    // save: store it instead, and keep the editor as it is.
    if (m_editor->isModified()) {
        saveCurrentNote();
        return;
    }
    // Nothing to do while the stored body is the one shown.
    const std::optional<Note> note = m_state->notes()->getById(noteId);
    if (!force && note && note->body == m_shownStoredBody)
        return;
    loadNoteInEditor(noteId, force);
}

void MainWindow::showOtherNote(const QString &noteId)
{
    if (m_editor->isModified()) {
        saveCurrentNote();
        saveVersionIfChanged();
    }
    loadNoteInEditor(noteId, false);
}

void MainWindow::followCurrentNote(const QString &noteId)
{
    if (noteId.isEmpty() || noteId == m_editor->noteId())
        return;
    showOtherNote(noteId);
    // Shown first, so that the list's selection change finds it shown already.
    m_noteList->selectNote(noteId);
}

QString MainWindow::printDocumentName()
{
    const std::optional<Note> note = m_state->notes()->getById(m_editor->noteId());
    const QString title = note ? note->title() : QString();
    return title.isEmpty() ? tr("Untitled") : title;
}

void MainWindow::onPrintNote()
{
    if (m_editor->noteId().isEmpty()) {
        m_statusBar->showMessage(tr("No note selected"), StatusMessageMs);
        return;
    }
    saveCurrentNote();
    const QString name = printDocumentName();
    if (m_printer->print(m_editor, name) == NotePrinter::Outcome::Printed)
        m_statusBar->showMessage(tr("Printed %1").arg(name), StatusMessageMs);
}

void MainWindow::onPrintPreview()
{
    if (m_editor->noteId().isEmpty()) {
        m_statusBar->showMessage(tr("No note selected"), StatusMessageMs);
        return;
    }
    saveCurrentNote();
    m_printer->preview(m_editor, printDocumentName());
}

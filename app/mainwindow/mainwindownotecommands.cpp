// SPDX-License-Identifier: MIT
// The main window's commands on the shown note that open windows and dialogs
// of their own: version history, snapshots, export and find.
#include "app/mainwindow/mainwindow.h"

#include "editor/findbar.h"
#include "editor/noteeditor.h"
#include "state/appstate.h"
#include "storage/noterepository.h"
#include "widgets/statusbar/statusbar.h"
#include "windows/common/notebodywriter.h"
#include "windows/export/noteexportcommand.h"
#include "windows/history/versionhistorydialog.h"

namespace {

constexpr int StatusMessageMs = 3000;

} // namespace

void MainWindow::showVersionHistory()
{
    const QString noteId = m_editor->noteId();
    if (noteId.isEmpty())
        return;
    // The history then lists, and Save Snapshot Now keeps, what was just typed.
    saveCurrentNote();
    auto *dialog = new VersionHistoryDialog(m_state, noteId, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->show();
}

void MainWindow::saveSnapshot()
{
    const QString noteId = m_editor->noteId();
    if (noteId.isEmpty())
        return;
    const bool stored = storeEditorBody();
    const std::optional<Note> note = m_state->notes()->getById(noteId);
    if (!note)
        return;
    // As it stands: what the store holds, or the editor's text when it could
    // not be stored just now.
    const QString body = stored ? note->body : m_editor->saveToDelta();
    if (!NoteBodyWriter::writeSnapshot(m_state, noteId, body)) {
        m_statusBar->showMessage(tr("The snapshot could not be saved."), StatusMessageMs);
        return;
    }
    // Leaving the note without further edits keeps no second copy.
    if (!m_snapshotBaseBody.isEmpty() && !m_editor->isReadOnly())
        m_snapshotBaseBody = m_editor->saveToDelta();
    m_statusBar->showMessage(tr("Snapshot saved"), StatusMessageMs);
}

void MainWindow::exportShownNote()
{
    const QString noteId = m_editor->noteId();
    if (noteId.isEmpty())
        return;
    // The file holds what the editor shows, the last second's typing too.
    saveCurrentNote();
    NoteExportCommand::run(this, m_state, noteId, m_statusBar);
}

void MainWindow::openFindBar()
{
    if (m_editor->noteId().isEmpty())
        return;
    m_findBar->openBar();
}

// SPDX-License-Identifier: MIT
#include "windows/export/noteexportcommand.h"

#include "services/exportservice.h"
#include "state/appstate.h"
#include "storage/note.h"
#include "storage/noterepository.h"
#include "widgets/messages/plainmessagebox.h"
#include "windows/export/exportdialog.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QStatusBar>

namespace {

// The confirmation in the status bar lasts this many milliseconds, three seconds.
constexpr int StatusMessageMs = 3000;

} // namespace

NoteExportCommand::Outcome NoteExportCommand::run(QWidget *parent, const Note &note,
                                                  const AttachmentRepository *attachments,
                                                  QStatusBar *statusBar)
{
    // The dialog lives on the stack and runs modally; its two choices are copied out before the
    // save-file dialog opens.
    ExportDialog dialog(parent);
    if (dialog.exec() != QDialog::Accepted)
        return Outcome::Cancelled;
    const ExportService::Format format = dialog.selectedFormat();
    const bool includeAttachments = dialog.includeAttachments();

    // With its attachments the note goes into a ZIP archive, so the file is offered as one.
    const QString path = QFileDialog::getSaveFileName(
        parent, tr("Export Note"), ExportService::suggestFilename(note, format, includeAttachments),
        includeAttachments ? tr("ZIP Archive (*.zip)") : QString());
    // An empty path means the save-file dialog was cancelled, so nothing has been written.
    if (path.isEmpty())
        return Outcome::Cancelled;

    // The format and the attachments flag go to the service as the user chose them, together with
    // the repository naming the files.
    const ExportResult result =
        ExportService::exportNote(note, path, format, includeAttachments, attachments);
    if (!result.ok) {
        // The reason may quote the path the user typed: shown as it is.
        PlainMessageBox::show(parent, QMessageBox::Warning, tr("Export Failed"), result.error);
        return Outcome::Failed;
    }
    // A null status bar only skips the confirmation; the outcome is still Exported.
    if (statusBar)
        statusBar->showMessage(tr("Exported to %1").arg(path), StatusMessageMs);
    return Outcome::Exported;
}

// The note is looked up as stored now; when it is gone, NoNote is returned before any dialog
// opens.
NoteExportCommand::Outcome NoteExportCommand::run(QWidget *parent, AppState *state,
                                                  const QString &noteId, QStatusBar *statusBar)
{
    const std::optional<Note> note = state->notes()->getById(noteId);
    if (!note)
        return Outcome::NoNote;
    // The stored copy goes to the first overload together with the state's attachment repository.
    return run(parent, *note, state->attachments(), statusBar);
}

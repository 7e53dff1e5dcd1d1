// SPDX-License-Identifier: MIT
#include "noteexportcommand.h"

#include "appstate.h"
#include "export/exportdialog.h"
#include "export/noteexportfiles.h"
#include "note.h"
#include "noterepository.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QStatusBar>

namespace {

constexpr int StatusMessageMs = 3000;

// The two calls into the export service.

QString proposedFileName(const Note &note, ExportService::Format format, bool includeAttachments)
{
    return NoteExportFiles::suggestFilename(note, format, includeAttachments);
}

NoteExportFiles::Result writeExport(const Note &note, const QString &path,
                                    ExportService::Format format, bool includeAttachments,
                                    const AttachmentRepository *attachments)
{
    return NoteExportFiles::exportNote(note, path, format, includeAttachments, attachments);
}

} // namespace

NoteExportCommand::Outcome NoteExportCommand::run(QWidget *parent, const Note &note,
                                                  const AttachmentRepository *attachments,
                                                  QStatusBar *statusBar)
{
    ExportDialog dialog(parent);
    if (dialog.exec() != QDialog::Accepted)
        return Outcome::Cancelled;
    const ExportService::Format format = dialog.selectedFormat();
    const bool includeAttachments = dialog.includeAttachments();

    const QString path = QFileDialog::getSaveFileName(
        parent, tr("Export Note"), proposedFileName(note, format, includeAttachments));
    if (path.isEmpty())
        return Outcome::Cancelled;

    const NoteExportFiles::Result result =
        writeExport(note, path, format, includeAttachments, attachments);
    if (!result.ok) {
        // The reason may quote the path the user typed: shown as it is.
        QMessageBox box(QMessageBox::Warning, tr("Export Failed"), result.error, QMessageBox::Ok,
                        parent);
        box.setTextFormat(Qt::PlainText);
        box.exec();
        return Outcome::Failed;
    }
    if (statusBar)
        statusBar->showMessage(tr("Exported to %1").arg(path), StatusMessageMs);
    return Outcome::Exported;
}

NoteExportCommand::Outcome NoteExportCommand::run(QWidget *parent, AppState *state,
                                                  const QString &noteId, QStatusBar *statusBar)
{
    const std::optional<Note> note = state->notes()->getById(noteId);
    if (!note)
        return Outcome::NoNote;
    return run(parent, *note, state->attachments(), statusBar);
}

// SPDX-License-Identifier: MIT
#include "notebodywriter.h"

#include "appstate.h"
#include "noterepository.h"

#include <QDateTime>

NoteBodyWriter::Result NoteBodyWriter::write(AppState *state, const QString &noteId,
                                             const QString &body, QObject *writer)
{
    NoteRepository *notes = state ? state->notes() : nullptr;
    if (!notes || noteId.isEmpty())
        return Result::NoNote;
    std::optional<Note> note = notes->getById(noteId);
    if (!note)
        return Result::NoNote;
    if (note->body == body)
        return Result::Unchanged;

    const QDateTime now = QDateTime::currentDateTimeUtc();
    note->body = body;
    note->updatedAt = now;
    note->modifiedAt = now;
    note->version += 1;
    note->syncStatus = SyncStatus::Pending;
    const bool written = notes->update(*note);
    // The other views reload in either case: after a refused write they show
    // what is really stored.
    state->emitNoteUpdatedFrom(noteId, writer);
    return written ? Result::Written : Result::Failed;
}

// SPDX-License-Identifier: MIT
#include "state/notebodywriter.h"

#include "state/appstate.h"
#include "storage/database.h"
#include "storage/notebookrepository.h"
#include "storage/noterepository.h"
#include "storage/notesnapshot.h"
#include "storage/snapshotrepository.h"
#include "storage/uuidgenerator.h"

#include <QDateTime>

// A null state, a state whose note repository is not there yet, or an empty id gives NoNote before
// anything is read or written.
NoteBodyWriter::Result NoteBodyWriter::write(AppState *state, const QString &noteId,
                                             const QString &body, QObject *writer,
                                             const QString &shownBody)
{
    NoteRepository *notes = state ? state->notes() : nullptr;
    if (!notes || noteId.isEmpty())
        return Result::NoNote;
    NoteRepository::SaveOutcome outcome;
    {
        // The other views showing the note follow the change; the writer knows it as its own.
        const ChangeScope scope(notes->database(), ChangeOrigin::User, writer);
        // The scope closes at the brace, so the save and its store announcement carry the writer,
        // and emitNoteUpdatedFrom() below runs outside that scope.
        outcome = notes->saveBody(noteId, body, shownBody);
    }
    switch (outcome) {
    case NoteRepository::SaveOutcome::Missing:
        return Result::NoNote;
    case NoteRepository::SaveOutcome::Unchanged:
        return Result::Unchanged;
    case NoteRepository::SaveOutcome::Failed:
        return Result::Failed;
    case NoteRepository::SaveOutcome::Saved:
    // A conflict still writes the new body, after the changed stored body was kept as a note of
    // its own, so it is reported and announced as Written.
    case NoteRepository::SaveOutcome::Conflict:
        break;
    }
    state->emitNoteUpdatedFrom(noteId, writer);
    return Result::Written;
}

std::optional<Note> NoteBodyWriter::readForChange(AppState *state, const QString &noteId)
{
    NoteRepository *notes = state ? state->notes() : nullptr;
    if (!notes || noteId.isEmpty())
        return std::nullopt;
    // Pending typing is stored first, so the note read next already holds it and a later save from
    // a window cannot write over this change.
    state->requestPendingEdits(noteId);
    return notes->getById(noteId);
}

QString NoteBodyWriter::keepAsNewNote(AppState *state, const QString &notebookId,
                                      const QString &body)
{
    NoteRepository *notes = state ? state->notes() : nullptr;
    if (!notes)
        return QString();
    Note text;
    text.notebookId = notebookId;
    // A notebook id that names no notebook, or one in the trash, leaves the note in no notebook
    // rather than in a notebook the user cannot reach.
    if (!notebookId.isEmpty()) {
        const std::optional<Notebook> notebook = state->notebooks()->getById(notebookId);
        if (!notebook || notebook->isDeleted())
            text.notebookId.clear();
    }
    text.body = body;
    text.createdAt = QDateTime::currentDateTimeUtc();
    text.updatedAt = text.createdAt;
    text.modifiedAt = text.createdAt;
    text.id = UuidGenerator::create();
    // Pending, so that a sync sends the new note like any other local write.
    text.syncStatus = SyncStatus::Pending;
    return notes->insert(text) ? text.id : QString();
}

bool NoteBodyWriter::writeSnapshot(AppState *state, const QString &noteId, const QString &body)
{
    NoteRepository *notes = state ? state->notes() : nullptr;
    SnapshotRepository *snapshots = state ? state->snapshots() : nullptr;
    if (!notes || !snapshots || noteId.isEmpty())
        return false;
    const std::optional<Note> note = notes->getById(noteId);
    if (!note)
        return false;

    NoteSnapshot snapshot;
    snapshot.id = UuidGenerator::create();
    snapshot.noteId = note->id;
    // The snapshot takes the stored version, so a body saved at version 4 is kept under version 4.
    snapshot.version = note->version;
    snapshot.body = body;
    snapshot.createdAt = QDateTime::currentDateTimeUtc();
    return snapshots->insert(snapshot);
}

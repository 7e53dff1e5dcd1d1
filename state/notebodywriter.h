// SPDX-License-Identifier: MIT
#pragma once

#include "storage/note.h"

#include <QString>

#include <optional>

QT_BEGIN_NAMESPACE
class QObject;
QT_END_NAMESPACE

class AppState;

/**
 * The note save and snapshot rules, shared by the main window and the note
 * windows.
 *
 * The save rule (NoteRepository::saveBody): a stored note whose body differs
 * from the new one gets the new body, the update and modification times of
 * now, a version one higher and the pending sync status. write() applies it to
 * a note by id as the writer's change (StoreChange::writer): the other views
 * showing the note follow the store's announcement of it, and the writer knows
 * its own; the note editors' own writes go through NoteController. A writer
 * that replaces the text whatever it is (a version restore) uses
 * NoteRepository::replaceBody, the same rule's write.
 *
 * The snapshot rule: writeSnapshot() keeps a body as a snapshot of the note,
 * under the note's stored version.
 */
class NoteBodyWriter
{
public:
    enum class Result {
        NoNote,    ///< the note does not exist: nothing written or announced
        Unchanged, ///< the stored body is the same: nothing written or announced
        Written,   ///< written and announced
        Failed,    ///< the repository refused the write (it logs why): nothing announced
    };

    /**
     * Applies the save rule for `body` with `writer` as the announcing source
     * (StoreChange::writer, AppState::emitNoteUpdatedFrom()).
     * `shownBody` is the stored body the edits were made over, when the writer
     * knows it: a stored body that has changed since (a sync pull, another
     * window) is first kept as a note of its own, in the same transaction, so
     * that neither text is lost.
     */
    static Result write(AppState *state, const QString &noteId, const QString &body,
                        QObject *writer, const QString &shownBody = QString());

    /**
     * For a writer that changes a note other than by typing (a version restore,
     * a to-do tick): has the windows showing the note store what was typed into
     * them first (AppState::requestPendingEdits), then reads the note. The
     * change made to what this returns holds the user's latest text, and the
     * windows, holding nothing unwritten, show the result when it is announced.
     */
    static std::optional<Note> readForChange(AppState *state, const QString &noteId);

    /**
     * Keeps `body`, typed over a note that is gone, as a new note of its own
     * in the notebook `notebookId` (in no notebook when that notebook is gone
     * or in the trash). Returns the new note's id; empty when it could not be
     * stored.
     */
    static QString keepAsNewNote(AppState *state, const QString &notebookId, const QString &body);

    /**
     * Stores `body` as a new snapshot of the note, with the note's stored
     * version (the one the save just before left) and the time of now. False
     * when the note does not exist or the snapshot could not be stored.
     */
    static bool writeSnapshot(AppState *state, const QString &noteId, const QString &body);
};

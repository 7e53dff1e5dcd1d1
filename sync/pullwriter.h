// SPDX-License-Identifier: MIT
#pragma once

#include "storage/note.h"
#include "storage/notebook.h"

#include <QJsonArray>
#include <QString>

#include <functional>

class Database;
class NoteRepository;
class NotebookRepository;

/**
 * Writes one pulled batch of notes, or the notebook list, into the local store: in one
 * database transaction, with the repository's change signal held back and sent once after
 * the commit. A batch is stored whole or not at all: when a write or the commit fails,
 * everything of the batch is rolled back and the caller keeps its cursor.
 *
 * Local work is never overwritten by a pulled note. A note changed here and not yet
 * accepted by the service (pending, or in conflict) is compared with the record only when
 * the record is newer than the version the local changes were made on: when its body
 * differs, the local note is first kept as a new note (a conflict copy: new id, same
 * notebook, pending); a move, trash or restore made here on the same text stays for the
 * next push. A note's local version never goes down.
 */
class PullWriter
{
public:
    struct Outcome
    {
        bool ok = true;         ///< false: nothing of the batch was stored
        QString error;          ///< why, when not ok
        int written = 0;        ///< records inserted or updated, conflict copies included
        int skipped = 0;        ///< records that cannot be stored, left out with a warning
        int conflictCopies = 0; ///< local notes kept as new notes before being replaced
    };

    PullWriter(NoteRepository *notes, NotebookRepository *notebooks);

    /// The records of a note pull ("changes").
    Outcome writeNotes(const QJsonArray &records);
    /// The records of the notebook list ("notebooks"). A notebook changed here stays.
    Outcome writeNotebooks(const QJsonArray &records);

private:
    /**
     * Runs `write` in one transaction, its changes the sync's (ChangeScope): the
     * repositories announce them once it has committed, and nothing of a batch that failed.
     * `what` names the batch in the log.
     */
    static Outcome inOneTransaction(Database *database, const char *what,
                                    const std::function<bool(Outcome &)> &write);
    /// Applies a record to the note stored here with its id.
    bool applyNote(const Note &pulled, const Note &local, Outcome &outcome);
    bool applyNotebook(const Notebook &pulled, Outcome &outcome);

    NoteRepository *m_notes;
    NotebookRepository *m_notebooks;
};

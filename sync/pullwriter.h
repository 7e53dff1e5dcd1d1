// SPDX-License-Identifier: MIT
#pragma once

#include "storage/note.h"
#include "storage/notebook.h"
#include "storage/pushattempts.h"

#include <QHash>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <functional>

class Database;
class NoteRepository;
class NotebookRepository;
class RecordStream;

/**
 * Writes the records of a note pull, or the notebook list, into the local store, a slice
 * of records at a time: each slice in one database transaction that holds the write lock
 * from its start, its changes the sync's (ChangeScope), announced once it has committed.
 * Between two slices `between` runs (another connection may write then); when it returns
 * false the writing stops. The records of the next slice are read and checked on a thread
 * of their own while one is stored, and a slice's writes take no savepoints of their own
 * (Database::makeTransactionTheUnit()): a slice of thousands of notes costs the search index
 * one piece to merge, not one a note. A slice is stored whole or not at all; a pull whose writing
 * failed or stopped may have stored some slices, which the next pull of the same records
 * finds stored and leaves as they are.
 *
 * Local work is never overwritten by a pulled note. A note changed here and not yet
 * accepted by the service (pending) is compared with the record only when the record is
 * newer than the version the local changes were made on. What changed where is told by
 * what the service last confirmed of the note (Note::syncedBodyHash and the rest): when
 * both sides changed the text, the local note is first kept as a new note (a conflict copy:
 * new id, its notebook, pending); otherwise the note takes the service's text and keeps each
 * of its notebook and trash state that changed here, and stays pending for the next push
 * when one did. Where that record is not known, any text that differs from the service's
 * counts as changed here. A push of this device whose answer never came counts as taken
 * by the service only where the record shows so (PushAttempts): it holds what was sent at
 * the very version it went out at, or, newer, still holds the text that was sent or the
 * notebook or trash state the push changed. What it sent is then what the local changes
 * were made on, and a field the service changed since takes the service's value. Where
 * the record shows nothing of it (the service refuses a push it has passed, so a newer
 * record alone shows nothing), the changes made here stay and are pushed again. A note's
 * local version never goes down.
 *
 * The service names its records as it likes; a UUID is the same id in either case, so a
 * record whose UUID differs from a stored one only in case is that stored note or notebook.
 */
class PullWriter
{
public:
    struct Outcome
    {
        bool ok = true;         ///< false: the last slice was not stored (see error)
        QString error;          ///< why, when not ok
        bool stopped = false;   ///< `between` stopped the writing before the end
        int written = 0;        ///< records inserted or updated, conflict copies included
        int refused = 0;        ///< records that cannot be stored, left out with a warning
        int conflictCopies = 0; ///< local notes kept as new notes before being replaced
        int rebased = 0;        ///< notes that took the service's state and stay pending
    };

    PullWriter(NoteRepository *notes, NotebookRepository *notebooks);

    /// Runs between two slices; false stops the writing.
    void setBetweenSlices(std::function<bool()> between) { m_between = std::move(between); }

    /// The records of a note pull ("changes").
    Outcome writeNotes(RecordStream &records);
    /// The records of the notebook list ("notebooks"). A notebook changed here stays.
    Outcome writeNotebooks(RecordStream &records);

private:
    /**
     * Runs `write` in one transaction, its changes the sync's (ChangeScope): the
     * repositories announce them once it has committed, and nothing of a batch that failed.
     * `what` names the batch in the log.
     */
    static bool inOneTransaction(Database *database, const char *what, Outcome &outcome,
                                 const std::function<bool()> &write);
    /// Up to `count` records read off the stream: the notes, and the records refused.
    struct Parsed
    {
        QList<Note> notes;
        QList<QJsonValue> refused;
        bool atEnd = false; ///< the stream has no more records
    };
    /// Touches nothing but the stream: it runs on a thread of its own.
    static Parsed parseNotes(RecordStream &records, int count);
    /// Appends the notes read to `taken`, under the notebook ids stored here; refused
    /// records are logged and counted.
    void take(Parsed parsed, QList<Note> &taken, Outcome &outcome);
    /// One record of each note, in the order they came: a later one in place of an earlier
    /// one, unless it is older.
    static void keepLatestOfEachNote(QList<Note> &notes);
    /// What records of a slice meet here: the notes stored under their ids (by
    /// SyncPaths::matchKey()), and the pushes of those still pending whose outcome is not
    /// known (PushAttempts), by stored id.
    struct Stored
    {
        QHash<QString, Note> notes;
        QHash<QString, QList<PushAttempts::Attempt>> attempts;
    };
    Stored lookUp(const QList<Note> &records) const;
    /**
     * Stores a run of a slice's records, given what they meet here. `settled` gets the notes
     * that now rest on their record, so that their pushes whose outcome was not known are
     * known no more.
     */
    bool writeRun(const QList<Note> &run, const Stored &found, QStringList *settled,
                  Outcome &outcome);
    /**
     * Applies a record to the note stored here with its id, given the pushes of it whose
     * outcome is not known (PushAttempts). `settled` tells whether the note now rests on
     * the record, so that those pushes are known no more.
     */
    bool applyNote(const Note &pulled, const Note &local,
                   const QList<PushAttempts::Attempt> &attempts, bool *settled, Outcome &outcome);
    bool applyNotebook(const Notebook &pulled, Outcome &outcome);
    /// The id under which a notebook with that id is stored here; the id itself when none.
    QString storedNotebookId(const QString &id);

    NoteRepository *m_notes;
    NotebookRepository *m_notebooks;
    std::function<bool()> m_between;
    QHash<QString, QString> m_notebookIds; ///< storedNotebookId(), by id
};

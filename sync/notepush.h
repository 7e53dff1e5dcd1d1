// SPDX-License-Identifier: MIT
#pragma once

#include "storage/noterepository.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>

/**
 * The push of the pending notes, in the two halves that run on the sync worker: the body
 * of "/sync/push", written from the notes a slice at a time (only the body and the slice
 * being written are in memory), and the marks of what the service accepted, in one
 * transaction. What was sent is remembered without the bodies (SentNote).
 */
class NotePush
{
public:
    struct Request
    {
        QByteArray body; ///< {"changes": [...]}, compact JSON
        QList<NoteRepository::SentNote> sent;
        QList<qint64> versions; ///< the version sent for each, at the same position
        /// The attempt recorded for each (PushAttempts), and whether this push made it.
        QList<qint64> attemptRows;
        QList<bool> attemptsAdded;
        QString error; ///< the pending notes could not be read
    };
    /// The body of the push of every pending note, in the order the repository lists them.
    static Request build(NoteRepository *notes);
    /**
     * Records the push as an attempt of each note whose outcome is not known yet
     * (PushAttempts), a slice of notes per transaction, `between` run between two of them;
     * false when the store refused or `between` stopped it.
     */
    static bool recordAttempts(NoteRepository *notes, Request &request,
                               const std::function<bool()> &between);
    /// Forgets the attempts that this push recorded: it was answered, and took nothing.
    static void forgetAddedAttempts(NoteRepository *notes, const QList<qint64> &attemptRows,
                                    const QList<bool> &attemptsAdded);

    struct Outcome
    {
        bool ok = true;
        QString error;
        int marked = 0; ///< notes marked synced
        /// The notes the service refused as conflicts, as they were sent.
        QList<NoteRepository::SentNote> conflicts;
    };
    /**
     * Reads the push reply and marks each note the service accepted as synced at the
     * version it answered, while the note still holds what was sent; a note changed since
     * stays pending, its next push built on the version the service took. A slice of notes
     * per transaction, `between` run between two of them.
     */
    static Outcome apply(NoteRepository *notes, const QByteArray &reply, const Request &request,
                         const std::function<bool()> &between);
};

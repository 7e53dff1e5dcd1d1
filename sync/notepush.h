// SPDX-License-Identifier: MIT
#pragma once

#include "storage/noterepository.h"

#include <QByteArray>
#include <QList>
#include <QString>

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
        QString error;          ///< the pending notes could not be read
    };
    /// The body of the push of every pending note, in the order the repository lists them.
    static Request build(NoteRepository *notes);

    struct Outcome
    {
        bool ok = true;
        QString error;
        int marked = 0;    ///< notes marked synced
        int conflicts = 0; ///< changes the service refused as conflicts
    };
    /**
     * Reads the push reply and marks each note the service accepted as synced at the
     * version it answered, while the note still holds what was sent; a note changed since
     * stays pending, its next push built on the version the service took.
     */
    static Outcome apply(NoteRepository *notes, const QByteArray &reply,
                         const QList<NoteRepository::SentNote> &sent,
                         const QList<qint64> &versions);
};

// SPDX-License-Identifier: MIT
#pragma once

#include "storage/noterepository.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

class Database;

/**
 * The pushes of notes whose outcome this device does not know: sent to the sync service, and
 * no answer came that says whether the service took them (the answer was lost, the
 * connection dropped, the program ended). Each attempt is kept with the version it was sent
 * at and the state it sent (text, notebook, trash), until what the service holds of the note
 * is known again: a push of it was answered as taken, or a pull brought a newer version.
 * A pull can then tell what the service took of this device's changes and what changed
 * there since (PullWriter).
 *
 * Kept in the table `sync_queue`, one row per note and distinct state sent: entity type
 * "note", action "push", the attempt as JSON in `payload`.
 */
class PushAttempts
{
public:
    struct Attempt
    {
        qint64 rowId = 0;
        QString noteId;
        qint64 version = 0; ///< the version it was sent at
        QString bodyHash;   ///< Note::bodyHash() of the text sent
        QString notebookId; ///< as stored: '' for no notebook
        bool inTrash = false;
    };

    explicit PushAttempts(Database *database);

    /**
     * Records that each note of `sent` goes out at the version at the same position of
     * `versions`. A note sent before with the same version and state whose outcome is still
     * unknown keeps that attempt: it stands for both. `rowIds` gets each attempt's row and
     * `added` whether this call made it. False, with nothing recorded, when the store refused.
     */
    bool record(const QList<NoteRepository::SentNote> &sent, const QList<qint64> &versions,
                QList<qint64> *rowIds, QList<bool> *added);
    /// Forgets these attempts (the service answered them as not taken).
    bool forgetRows(const QList<qint64> &rowIds);
    /// Forgets every attempt of these notes (what the service holds of them is known).
    bool forgetNotes(const QStringList &noteIds);
    /// The attempts of these notes, by note id, oldest first.
    QHash<QString, QList<Attempt>> ofNotes(const QStringList &noteIds) const;

private:
    Database *m_database;
};

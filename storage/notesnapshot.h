// SPDX-License-Identifier: MIT
#pragma once

#include <QDateTime>
#include <QMetaType>
#include <QString>

/** One saved version of a note body: a row of table `note_snapshots`. */
struct NoteSnapshot
{
    QString id;
    QString noteId;
    qint64 version = 0; ///< the note's version when the snapshot was taken
    QString body;
    QDateTime createdAt;
};

Q_DECLARE_METATYPE(NoteSnapshot)

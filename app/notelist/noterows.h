// SPDX-License-Identifier: MIT
#pragma once

#include "note.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QVariant>

#include <functional>

/**
 * What the rows of a note list show, one record per row in list order, and the note
 * list's item data roles worked out from them on demand: only the rows that are painted
 * or asked for do any work. A record keeps what a row shows of its note and nothing
 * else, so a list of many notes never holds on to their bodies.
 */
class NoteRows
{
public:
    using NotebookNameResolver = std::function<QString(const QString &notebookId)>;

    NoteRows() = default;
    NoteRows(const QList<Note> &notes, NotebookNameResolver resolver);

    qsizetype size() const { return m_records.size(); }
    /// The first row of the note with that id; -1 when none.
    qsizetype indexOf(const QString &noteId) const;

    /// The value of one of the note list's roles for a row; invalid for other roles.
    QVariant data(qsizetype row, int role) const;

private:
    /// What a row shows of its note.
    struct Record
    {
        QString id;
        QString notebookId;
        QString title;
        QString preview;
        QDateTime updatedAt;
        bool isShared = false;
        SyncStatus syncStatus = SyncStatus::Pending;
    };

    struct Titles
    {
        QString title;
        QString preview;
        bool titleWasEmpty = false;
    };
    Titles titles(qsizetype row) const;
    QString notebookName(const QString &notebookId) const;

    QList<Record> m_records;
    NotebookNameResolver m_resolver;
    /// The resolver's answers so far: it is asked once per notebook.
    mutable QHash<QString, QString> m_notebookNames;
};

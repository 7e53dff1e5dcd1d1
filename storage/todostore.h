// SPDX-License-Identifier: MIT
#pragma once

#include "storage/todolines.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <memory>
#include <vector>

class Database;
class ReadConnection;
class RowCursor;
struct sqlite3;

/// One note as the to-do list shows it: its to-dos, and what the list shows of the note.
struct NoteTodos
{
    qint64 rowId = 0;
    QString noteId;
    /// The note's update time in milliseconds since the epoch: the list's order.
    qint64 updatedMs = 0;
    /// Note::title() of the note.
    QString title;
    /// Note::canEdit() of the note: whether its checklist items may be ticked.
    bool canEdit = true;
    QList<TodoLine> todos;
};

/**
 * Reads what the to-do list shows from the to-do store that NoteRepository keeps with the
 * bodies (TodoWriter): the notes outside the trash whose "Include in To-Dos" setting is on
 * and that have to-dos, latest updated first (equal times by row id, as the note lists), each
 * with its to-dos in line order. No body is read, but that of a note whose to-dos are not
 * stored (something else wrote its body), which is read as the writer would have.
 *
 * Reads on the storage connection, or on a read-only connection of the caller's own (a
 * reader on another thread): several statements, which see one state of the store only
 * inside a transaction of the caller's.
 */
class TodoStore
{
public:
    explicit TodoStore(const Database *database) : m_database(database) {}
    /// On a connection of the reader's own, which must be open.
    explicit TodoStore(const ReadConnection &connection);

    /// Every note the list shows; `ok`, when given, is false when a statement failed.
    std::vector<NoteTodos> all(bool *ok = nullptr) const;
    /**
     * The first notes of all(), as many as it takes to hold `count` to-dos (completed ones
     * counted only with `countCompleted`), read without walking every note: what the list's
     * first screen shows. `complete` tells whether these are all the notes of all().
     */
    std::vector<NoteTodos> first(int count, bool countCompleted, bool *complete) const;
    /// The notes with these ids as all() holds them, in its order; an id of a note that
    /// all() does not hold is left out.
    std::vector<NoteTodos> ofNotes(const QStringList &ids) const;
    /// The ids of the notes whose "Include in To-Dos" setting is off.
    QSet<QString> leftOutIds() const;

private:
    /// Runs a statement on the store's connection, or on the caller's own.
    std::unique_ptr<RowCursor> cursor(const char *sql, const QVariantList &values = {}) const;
    /// What a list of notes reads of each note before its to-dos.
    struct Listed
    {
        qint64 rowId = 0;
        QString noteId;
        qint64 updatedMs = 0;
        bool isShared = false;
    };

    /// Reads the rest of one note: its to-dos, title and permission. False when it has no
    /// to-dos (or they cannot be read).
    bool complete(const Listed &listed, NoteTodos &note) const;
    QSet<qint64> leftOutRowIds() const;
    /// The body of the note at `rowId`; null when there is none.
    QString bodyOf(qint64 rowId) const;

    const Database *m_database = nullptr;
    sqlite3 *m_connection = nullptr;
    bool m_bytesAreUtf8 = true;
};

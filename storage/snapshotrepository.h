// SPDX-License-Identifier: MIT
#pragma once

#include "storage/notesnapshot.h"

#include <QList>
#include <QObject>
#include <QString>

#include <optional>

class Database;

/**
 * The saved versions of note bodies (table `note_snapshots`). It only stores and lists;
 * when a snapshot is taken is its callers' choice. A note has at most one snapshot per
 * version: inserting another at a stored version replaces it.
 */
class SnapshotRepository : public QObject
{
    Q_OBJECT

public:
    explicit SnapshotRepository(Database *database, QObject *parent = nullptr);

    /// The note's snapshots, highest version first.
    QList<NoteSnapshot> getByNoteId(const QString &noteId) const;
    std::optional<NoteSnapshot> getById(const QString &id) const;
    bool insert(const NoteSnapshot &snapshot);
    bool deleteByNoteId(const QString &noteId);

private:
    QList<NoteSnapshot> list(const QString &where, const QString &value) const;

    Database *m_database;
};

// SPDX-License-Identifier: MIT
#pragma once

#include "storage/notebook.h"
#include "storage/storechange.h"

#include <QList>
#include <QObject>
#include <QString>

#include <optional>

class Database;

/**
 * The only way into table `notebooks`. Deleting a notebook here touches none of its
 * notes; the callers move them out first. Every successful write is announced by changed(),
 * as NoteRepository announces its writes; a write to a notebook that is not stored
 * (update(), softDelete(), restore()) returns false and announces nothing.
 */
class NotebookRepository : public QObject
{
    Q_OBJECT

public:
    explicit NotebookRepository(Database *database, QObject *parent = nullptr);

    /// The database this repository writes through, for callers that wrap a batch of
    /// writes in one transaction.
    Database *database() const { return m_database; }

    /// Notebooks not deleted: default ones first, then by name (bytewise, capitals first).
    QList<Notebook> getAll() const;
    /// The notebook with that id, deleted ones included.
    std::optional<Notebook> getById(const QString &id) const;
    /// The first notebook, in the order of getAll(), flagged as the default one and not
    /// deleted; none when there is no such notebook (databases since the notebook
    /// reference was dropped have none).
    std::optional<Notebook> getDefault() const;
    /// Notebooks still to be pushed, deleted ones included, in the order of getAll().
    QList<Notebook> getPending() const;

    bool insert(const Notebook &notebook);
    bool update(const Notebook &notebook);
    bool softDelete(const QString &id);
    /**
     * Deletes the notebook as softDelete() does, but only while no note is filed in it, the
     * trash included: checked and written in one statement, so a note filed there meanwhile
     * keeps it. False when a note is filed there, or the notebook is deleted already or not
     * stored; and when the statement failed, which `errorText` (when given) then says.
     */
    bool softDeleteIfEmpty(const QString &id, QString *errorText = nullptr);
    bool restore(const QString &id);
    /**
     * Marks a notebook that was sent to the sync service as `pushed` synced at `version`,
     * but only while its row still holds the same name, version and trash state; a notebook
     * renamed, trashed or restored since stays pending. Announced when it marked the
     * row; true then.
     */
    bool markSyncedIfUnchanged(const Notebook &pushed, qint64 version);
    /// The notes of the notebook outside the trash; 0 when they cannot be counted.
    int countNotes(const QString &id) const;

    /// Announces `change` as this repository's own; see NoteRepository::announce().
    void announce(const StoreChange &change);
    /// Announces a change that names no notebook; see NoteRepository::emitNotesChanged().
    void emitNotebooksChanged();

signals:
    void changed(const StoreChange &change);
    /// Emitted with every changed(), after it, for receivers that need no more than the fact.
    void notebooksChanged();

private:
    QList<Notebook> list(const QString &where, const QVariantList &values) const;

    void announceStored(const QString &id);

    Database *m_database;
};

// SPDX-License-Identifier: MIT
#pragma once

#include <QMetaType>
#include <QSet>
#include <QString>

class Database;

/// Who made a change of the store.
enum class ChangeOrigin {
    User,    ///< the user, in a window: what no ChangeScope says otherwise
    Sync,    ///< the sync engine, storing what the sync service holds
    Import,  ///< an import of another program's notes
    Restore, ///< a restore of a backup
};

/**
 * What a repository announces of its writes: the ids of the rows written, and who wrote
 * them. A repository announces a write once it has taken effect: at once outside a
 * transaction, else once the outermost transaction has committed, with the other writes
 * of that transaction by the same origin and writer; writes undone by a rollback are never
 * announced (Database::announceChange).
 */
struct StoreChange
{
    ChangeOrigin origin = ChangeOrigin::User;
    /**
     * The writer that made the change, as a tag it gave its ChangeScope: a window that
     * stores its note knows its own change by it. Null when the writer said none.
     */
    const void *writer = nullptr;
    /// Rows stored: created or changed, those moved to or out of the trash included.
    QSet<QString> stored;
    /// Of the rows stored, those moved to the trash.
    QSet<QString> trashed;
    /// Rows deleted for good.
    QSet<QString> purged;
    /**
     * Of the rows stored, those of which only a setting kept on this device changed (a
     * note's "Include in To-Dos"): the sync service has nothing to learn of them.
     */
    QSet<QString> localSettings;

    /// Whether the change stored or deleted the row with that id.
    bool touches(const QString &id) const { return stored.contains(id) || purged.contains(id); }
    /// Whether the change may have stored or deleted that row: it names the row, or no
    /// rows at all.
    bool mayTouch(const QString &id) const
    {
        return touches(id) || (stored.isEmpty() && purged.isEmpty());
    }
    /// Whether the change holds anything for the sync service: rows stored other than
    /// localSettings, rows deleted, or no ids at all (any row may have changed).
    bool reachesService() const;
    /// Whether `other` has the same origin and writer, so that the two are one announcement.
    bool hasSameSource(const StoreChange &other) const
    {
        return origin == other.origin && writer == other.writer;
    }
    /// Takes in the ids of `other`, a later change of the same source.
    void merge(const StoreChange &other);
};

Q_DECLARE_METATYPE(StoreChange)

/**
 * Makes the writes through `database` while it lives changes of `origin`, made by `writer`
 * (see StoreChange::writer): the repositories announce them so. The sync engine, the
 * importers and the restore open one around their writes; a window tags its own saves.
 * Scopes nest, the innermost holds; a scope ends on the thread that opened it.
 */
class ChangeScope
{
public:
    ChangeScope(Database *database, ChangeOrigin origin, const void *writer = nullptr);
    ~ChangeScope();

    ChangeScope(const ChangeScope &) = delete;
    ChangeScope &operator=(const ChangeScope &) = delete;

private:
    Database *m_database;
    ChangeOrigin m_previousOrigin;
    const void *m_previousWriter;
};

/**
 * Marks the delivery of an announcement of a change through `database` while it lives
 * (Database::isAnnouncing()). The repositories deliver theirs inside one; so does a relay
 * that announces a change of the store on their behalf.
 */
class ChangeAnnouncement
{
public:
    explicit ChangeAnnouncement(Database *database);
    ~ChangeAnnouncement();

    ChangeAnnouncement(const ChangeAnnouncement &) = delete;
    ChangeAnnouncement &operator=(const ChangeAnnouncement &) = delete;

private:
    Database *m_database;
};

/**
 * Holds back the announcements of what is written through `database` while it lives: they
 * are made when it ends, in their order. For a writer that takes in its own write (what it
 * wrote, and that nothing of it waits any more) before the other views hear of it.
 */
class AnnouncementHold
{
public:
    explicit AnnouncementHold(Database *database);
    ~AnnouncementHold();

    AnnouncementHold(const AnnouncementHold &) = delete;
    AnnouncementHold &operator=(const AnnouncementHold &) = delete;

private:
    Database *m_database;
};

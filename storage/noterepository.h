// SPDX-License-Identifier: MIT
#pragma once

#include "storage/note.h"
#include "storage/notesummary.h"
#include "storage/storechange.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

class Database;
struct NoteCounts;
class QSqlQuery;

/**
 * The only way into table `notes`, its full-text index `notes_fts` and the to-do
 * settings of table `note_task_settings`. Returns fresh `Note` values on every call (no
 * cache), and for the rows of the note lists lighter `NoteSummary` values of the same notes.
 *
 * Every successful write is announced by changed(), once it has taken effect: at once, or
 * after the outermost transaction around it has committed (Database::announceChange). A
 * write to a note that is not stored (update(), softDelete(), restore(), moveToNotebook())
 * changes nothing, returns false and announces nothing. Writes that touch several rows
 * run inside a savepoint, so they stay whole on their own and also join a transaction
 * that a caller began on Database::db() (a sync batch).
 */
class NoteRepository : public QObject
{
    Q_OBJECT

public:
    explicit NoteRepository(Database *database, QObject *parent = nullptr);

    /// The database this repository writes through, for callers that wrap a batch of
    /// writes in one transaction.
    Database *database() const { return m_database; }

    /// Notes not in the trash, most recently updated first.
    QList<Note> getAll() const;
    /// Notes of one notebook, not in the trash, most recently updated first.
    QList<Note> getByNotebook(const QString &notebookId) const;
    /// Notes in the trash, most recently trashed first.
    QList<Note> getDeleted() const;
    /// Notes that another user shares with this one (they name an owner), not in the trash,
    /// most recently updated first.
    QList<Note> getSharedWithMe() const;
    /// Notes still to be pushed, the trash included.
    QList<Note> getPending() const;
    /// The ids of the notes still to be pushed, the trash included, oldest row first; for a
    /// caller that reads them a few at a time (getByIds()). `ok` tells whether they could be
    /// read.
    QStringList pendingIds(bool *ok = nullptr) const;
    /// The note with that id, the trash included.
    std::optional<Note> getById(const QString &id) const;
    /// The notes with these ids that exist, the trash included, by id: getById() for a
    /// whole batch, in a few statements.
    QHash<QString, Note> getByIds(const QStringList &ids) const;
    /// The update times of those of the notes that are stored, the trash included, by id;
    /// for a caller that checks many ids at once (a restore). Empty when the query fails.
    QHash<QString, QDateTime> updateTimes(const QStringList &ids) const;

    /**
     * Full-text search, best match first, the trash excluded. The text is read as a
     * full-text query with a prefix star after it, so operators keep working; text that
     * is not a valid query ("e-mail", "don't", "c++") is searched again word by word, each
     * word quoted and the last one a prefix. Blank text returns getAll().
     */
    QList<Note> search(const QString &query) const;

    /**
     * The lists again as NoteSummary values, for the rows of the note lists: every one
     * holds the same notes in the same order as its counterpart above (summaries() as
     * getAll(), summariesByNotebook() as getByNotebook(), deletedSummaries() as
     * getDeleted(), searchSummaries() as search()), with title and preview exactly as
     * Note::title() and Note::preview() give them, but no body is read. Use these wherever
     * a list shows notes and nothing else of them.
     */
    QList<NoteSummary> summaries() const;
    QList<NoteSummary> summariesByNotebook(const QString &notebookId) const;
    QList<NoteSummary> deletedSummaries() const;
    QList<NoteSummary> searchSummaries(const QString &query) const;

    /**
     * The lists of summaries as the row ids of their notes, in the same order (rowIds() as
     * summaries(), rowIdsByNotebook() as summariesByNotebook(), searchRowIds() as
     * searchSummaries()): light stand-ins for a long list that reads a note's summary only
     * when it shows its row (summariesOfRows()). A row id names its note until the note is
     * deleted for good.
     */
    std::vector<qint64> rowIds() const;
    std::vector<qint64> rowIdsByNotebook(const QString &notebookId) const;
    std::vector<qint64> searchRowIds(const QString &query) const;
    /**
     * The first `count` row ids of rowIds(), or of rowIdsByNotebook() with a notebook id;
     * with `oldestFirst` the last ones of the list, last first. What a list's first screen
     * shows, without reading the whole list.
     */
    std::vector<qint64> firstRowIds(const std::optional<QString> &notebookId, int count,
                                    bool oldestFirst) const;
    /// The summaries of the notes with those row ids; a row id of no note is left out.
    QHash<qint64, NoteSummary> summariesOfRows(const std::vector<qint64> &rowIds) const;
    /// The row id of the note with that id; none when there is no such note.
    std::optional<qint64> rowIdOf(const QString &noteId) const;
    /// The number of notes in the trash.
    int countDeleted() const;

    /**
     * The full-text query that search() falls back on when the engine refuses the text as
     * typed: its words quoted, the last a prefix. Empty when the text holds nothing to
     * search for; search() then lists every note.
     */
    static QString quotedSearchQuery(const QString &query);

    bool insert(const Note &note);
    /**
     * Inserts the notes as insert() does each, but much faster for many: in one savepoint,
     * announced as one change. When one of them cannot be stored, they are stored
     * one by one instead, so that exactly the failing ones stay out (each logged and
     * announced as insert() does). Returns, per note, whether it was stored.
     */
    QList<bool> insertAll(const QList<Note> &notes);
    bool update(const Note &note);

    /// What saveBody() did.
    enum class SaveOutcome {
        Saved,     ///< the new body is stored
        Unchanged, ///< the stored body is the same: nothing written
        Conflict,  ///< the stored text had moved on from the base: kept as a note of its
                   ///< own, then the new body stored
        Missing,   ///< no such note: nothing written
        Failed,    ///< the database refused (logged): nothing written
    };
    Q_ENUM(SaveOutcome)
    /**
     * The save rule for typed text, in one transaction: a stored body that differs from
     * `body` is replaced by it, with the update and modification times of now, a version
     * one higher and the pending sync status. `baseBody` is the stored body the edits were
     * made over, when the writer knows it: a stored body that moved on from it meanwhile (a
     * sync pull, another window) is first kept as a new note in the same notebook, and in the
     * trash when the note is (its own times, pending), so that neither text is lost; without
     * that copy nothing is written.
     * One change announces a write (the copy and the new body together), before this
     * returns when no transaction is open around it. `saved`, when given, receives the note
     * as stored after a write.
     */
    SaveOutcome saveBody(const QString &id, const QString &body,
                         const QString &baseBody = QString(), Note *saved = nullptr);
    /**
     * The write of the save rule, for a writer that replaces the text whatever it is (a
     * version restore, kept edits stored at start): gives `note` the body, the update
     * and modification times of now, a version one higher and the pending sync status,
     * and updates it. True when the store took it.
     */
    bool replaceBody(Note &note, const QString &body);
    // A summary lacks the body and most columns of its note: writing one would wipe them.
    bool insert(const NoteSummary &) = delete;
    bool update(const NoteSummary &) = delete;
    /// Moves the note to the trash; announced as stored and trashed.
    bool softDelete(const QString &id);
    bool restore(const QString &id);
    /**
     * Deletes the note for good with everything that belongs to it (snapshots,
     * attachments with their files, to-do setting), in one transaction; the attachment
     * files go once that, or the caller's transaction around it, has committed
     * (Database::runAfterCommit). Announced as purged.
     */
    bool hardDelete(const QString &id);
    /**
     * Merges the search index's segments that are due, in one transaction, for about
     * `budgetMs` at most. The index merges them a share at a time in whichever write
     * commits after enough was written, so a small write may do tens of milliseconds of
     * another's merging: a long writer (the sync) settles the index before it lets the
     * window write. True once nothing is due; false when the budget ran out first or the
     * store refused the merge (logged; the index stays as it was).
     */
    bool settleSearchIndex(int budgetMs);
    /// An empty notebook id moves the note out of every notebook; updatedAt stays.
    bool moveToNotebook(const QString &noteId, const QString &notebookId);
    /// Sets the sync status to synced and the version, and takes what the note holds as
    /// what the sync service holds (Note::syncedBodyHash and the rest); no signal.
    bool markSynced(const QString &id, qint64 version);

    /// A note as it was sent to the sync service: enough to tell whether its row still
    /// holds what was sent, without keeping its body.
    struct SentNote
    {
        QString id;
        qint64 version = 0;       ///< Note::version when it was sent
        qint64 syncedVersion = 0; ///< Note::opVersion when it was sent
        QString bodyHash;         ///< Note::bodyHash() of the body sent
        QString notebookId;       ///< as stored: '' for no notebook
        bool inTrash = false;
        /// A quick key of the body sent (its UTF-8 text), which tells a body stored since
        /// from it without hashing that body as bodyHash does; this process's own.
        size_t bodyKey = 0;

        static SentNote of(const Note &note);
        /// The bodyKey of a body as UTF-8 text.
        static size_t bodyKeyOf(QByteArrayView utf8);
    };
    /**
     * markSynced() for a note that was sent to the sync service as `pushed`, but only while
     * its row still holds what was sent: the same version, body and notebook, and the same
     * trash state. A note saved, moved, trashed or restored since stays pending. The
     * service's version becomes the note's synced version (Note::opVersion), and its version
     * when that is higher (a version never goes down); what was sent becomes what the
     * service holds (Note::syncedBodyHash and the rest). True when the row was marked; no
     * signal.
     */
    bool markSyncedIfUnchanged(const Note &pushed, qint64 version);
    /// markSyncedIfUnchanged() for each note of `sent` with the version at the same
    /// position of `versions`, as one unit; the ids of the notes it marked.
    QStringList markAllSyncedIfUnchanged(const QList<SentNote> &sent,
                                         const QList<qint64> &versions);
    /**
     * Records that the sync service now holds the note as `held` (its text, notebook and
     * trash state) at `version` (Note::opVersion), while the note stays as it is here,
     * pending: only while its synced version is still `expected`. True when the row was
     * changed; no signal.
     */
    bool advanceSyncedVersion(const QString &id, qint64 expected, qint64 version,
                              const SentNote &held);

    /// The note's "Include in To-Dos" setting; true when none is stored.
    bool includeInTodos(const QString &noteId) const;
    /**
     * Stores the note's "Include in To-Dos" setting. Announced as a change of the note that
     * stays on this device (StoreChange::localSettings): the to-do lists and the other views
     * of the note follow it, and nothing is sent to the sync service.
     */
    bool setIncludeInTodos(const QString &noteId, bool include);
    /// The ids of the notes whose "Include in To-Dos" setting is off, read in one query;
    /// empty when the query fails (every note then counts as included).
    QSet<QString> notesLeftOutOfTodos() const;

    /// Notes not in the trash per notebook id; the "" entry counts all of them.
    QHash<QString, int> countByNotebook() const;
    /// countByNotebook() and countDeleted() together, for the sidebar.
    NoteCounts counts() const;

    /**
     * Announces `change` as this repository's own, with its origin and writer as they are:
     * for notes written on another connection (an import on a worker thread), once that
     * has committed. Inside a transaction on this one it waits for the commit as well.
     */
    void announce(const StoreChange &change);
    /**
     * Announces a change that names no note, for a writer that stored notes this repository
     * could not tell apart: every view reads the notes again. Its origin and writer are
     * those of the innermost ChangeScope.
     */
    void emitNotesChanged();

signals:
    /// What a write changed, once it has taken effect; see the class comment.
    void changed(const StoreChange &change);
    /// Emitted with every changed(), after it, for receivers that need no more than the fact.
    void notesChanged();
    /// A note went to the trash; emitted before the changed() that says so.
    void noteDeleted(const QString &noteId);
    /// A note was deleted for good; emitted before the changed() that says so.
    void notePurged(const QString &noteId);

private:
    struct Columns;
    /// Fills `note` from the current row of `query`.
    static void fromQuery(const QSqlQuery &query, const Columns &columns, Note &note);
    /// The order of a list: as the statement gives it, or put in order after reading
    /// (ListOrder).
    enum class Order { AsSelected, LatestUpdated, LatestDeleted, Rank };
    QString selectSql(const char *from, Order order) const;
    QList<Note> list(const char *from, const QVariantList &values = {},
                     Order order = Order::AsSelected, bool *ok = nullptr) const;
    /// The stored notebook id: the column is NOT NULL, so "no notebook" is ''.
    static QString notebookColumn(const QString &notebookId);
    /// The values of the insert statement for a note.
    static QVariantList insertValues(const Note &note);
    /// Writes the search text and the views of a body for the note at `rowId`.
    bool indexBody(qint64 rowId, const QString &body, QString *errorText);
    /**
     * Runs `write` inside a savepoint named `savepoint`, which keeps its work only when all
     * of it succeeded. A failure is logged after `failure` with the reason that `write`, or
     * the savepoint, gave; the caller announces a success.
     */
    bool writeWhole(const QString &savepoint, const char *failure,
                    const std::function<bool(QString *errorText)> &write);

    /// Announces the notes as stored by the source of the innermost ChangeScope.
    void announceStored(const QStringList &ids);

    Database *m_database;
};

// SPDX-License-Identifier: MIT
#pragma once

#include "storage/storechange.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QSqlDatabase>
#include <QString>

#include <functional>
#include <utility>
#include <vector>

struct sqlite3;

/**
 * The one SQLite connection through which all storage goes, and the schema's
 * migrations. The connection is registered under a name of its own (a fresh UUID), never
 * as Qt's default connection; a transaction around several repository writes takes
 * effect only when it is begun on this connection: with transaction(), or on db().
 */
class Database : public QObject
{
    Q_OBJECT

public:
    /// The schema version that runMigrations() brings every database to.
    static constexpr int SchemaVersion = 7;
    /// How long a statement waits for a lock that another program holds while the program
    /// starts, before it fails.
    static constexpr int StartUpBusyTimeoutMs = 5000;
    /// How long a statement waits for another program's lock once the windows are up: all
    /// storage runs on the GUI thread, which waits with it. A write that fails for it is
    /// tried again by its caller.
    static constexpr int BusyTimeoutMs = 100;
    /// The page cache of a background writer's connection, enough for a slice's pages.
    static constexpr int BackgroundCacheKiB = 32768;

    explicit Database(QObject *parent = nullptr);
    ~Database() override;

    /**
     * Opens (creating when needed) the database file with write-ahead logging and
     * foreign keys enforced. Fails, with a critical log line that says why, when the path
     * is empty, the file cannot be opened, or the SQLite library has no FTS5 full-text
     * search, without which notes cannot be found. A database of a later version (made by
     * a newer program) is refused as runMigrations() refuses it, before anything of it or
     * beside it is changed: it is left byte for byte as it was.
     */
    bool open(const QString &path);

    /**
     * Brings the schema to SchemaVersion; true when the database is there afterwards.
     * A database of a later version (made by a newer program) is refused, unchanged.
     */
    bool runMigrations();

    QSqlDatabase db() const { return m_db; }

    /**
     * Whether this program may write the database now: false when the file or its folder
     * is read-only, or another program holds the write lock (waited for as long as the busy
     * time-out allows). Writes and keeps nothing; the reason is logged. For a migrated
     * database, outside any transaction.
     */
    bool isWritable();
    /// How long statements wait for a lock that another program holds; open() sets
    /// StartUpBusyTimeoutMs.
    bool setBusyTimeout(int milliseconds);
    /**
     * While on, a statement of this connection that would wait for a background writer's
     * transaction gives up at once instead (SQLite's "database is locked") and asks for a
     * turn (WriteTurns::requestTurn()); takeYieldedToBackground() then says so. For a write
     * that the window can as well make a little later: a slice that began just before it
     * would otherwise hold the window until its end.
     */
    void setYieldToBackground(bool yield);
    /// Whether a statement gave up for a background writer since the last call.
    bool takeYieldedToBackground() { return std::exchange(m_yieldedToBackground, false); }
    /// The same, leaving it to be taken: a write that gave way is not logged as failed.
    bool yieldedToBackground() const { return m_yieldedToBackground; }
    /**
     * Marks this connection as a background writer of this program: one that writes a long
     * job in short transactions from a thread of its own (the sync). The other connections
     * wait for its transaction()s, and it alone merges the log while it commits, as
     * WriteTurns tells; its own waits for the lock are not counted as another's
     * (WriteTurns::lockWaitedForWithin()).
     */
    void setBackgroundWriter(bool background);

    /**
     * Before a write transaction begins (transaction(), an outermost SqlSavepoint): once the
     * log flusher failed to bring a log to the disk, this connection's commits wait for the
     * disk themselves from now on, so that a disk that keeps failing fails a write.
     */
    void prepareWrite();
    /// Whether this connection's commits wait until the log is on the disk (see LogFlusher).
    bool commitsWaitForDisk() const { return m_commitsWaitForDisk; }
    /// The rows changed through this connection since it opened, by any statement and the
    /// virtual tables' own; -1 when the driver's connection is not this library's.
    qint64 totalChanges() const;

    /**
     * Whether the files of connections are read a page at a time, without reading ahead,
     * from their next mapping on: for the first screen of a large store after a reboot, a
     * few pages here and there, where reading megabytes around each of them (as some disks
     * do) would read most of the file. Off unless asked for.
     */
    static void setReadsAtRandom(bool atRandom);
    /// Maps this connection's file again, read as setReadsAtRandom() now says.
    bool mapFileAgain();

    /**
     * Begins a transaction around several writes (a batch of the sync pull, say): the
     * repositories' own units of work join it, and all of it takes effect with commit().
     * False when it cannot begin, also while a transaction is open already.
     */
    bool transaction();
    /**
     * transaction() that holds the write lock from its start, for a connection that reads
     * and then writes what it read while another connection writes too: a deferred
     * transaction whose first write finds the file changed since its reads would fail.
     * Waits for the lock as long as the busy time-out allows.
     */
    bool writeTransaction();
    /// Commits the transaction of transaction(), then runs the work left for after it.
    bool commit();
    /// Undoes the transaction of transaction(); the work left for after it is dropped.
    bool rollback();
    /// Whether a transaction is open: one of transaction(), or one begun on db() directly.
    bool isInTransaction() const;
    /**
     * Makes the transaction of transaction() open now the one unit of every write made in
     * it, until it ends: the repositories' writes take no savepoints of their own then
     * (SqlSavepoint joins it). For a writer of many records in one transaction that is
     * undone whole when any of them fails, a slice of the sync: the full-text index writes
     * out what it collected at every savepoint, and a savepoint for each write would leave
     * it thousands of small pieces to merge. A write that fails meanwhile cannot be undone on
     * its own: commit() then refuses, and the transaction is to be rolled back whole.
     */
    void makeTransactionTheUnit();
    /// Whether the writes made now join the transaction as makeTransactionTheUnit() says.
    bool isTransactionTheUnit() const { return m_transactionIsTheUnit; }
    /// A write that joined such a transaction failed: the transaction cannot commit.
    void markTransactionFailed() { m_transactionFailed = true; }

    /**
     * Runs `work` once everything written so far has taken effect: at once when no
     * transaction is open, else after the outermost one commits. Work left for a
     * transaction that is rolled back is dropped. For what the rows must not outlive or
     * precede, like removing files: were it done before a rollback, the rows would come
     * back without it.
     *
     * After commit() the work runs before it returns. After a transaction begun on db()
     * directly it runs on the next turn of the event loop (and is not seen through at all
     * when Qt's driver runs on another SQLite library than this program, see
     * nativeHandle(): then it runs at once), so such work should check that what it
     * undoes is still gone.
     */
    void runAfterCommit(std::function<void()> work);

    /**
     * Has `announce` called with `change` once everything written so far has taken effect,
     * as runAfterCommit() runs its work. Inside a transaction the change waits, merged with
     * the other changes of `announcer` from the same source (StoreChange::hasSameSource)
     * made in it, so that each is announced once, in the order they came; it is dropped
     * when the transaction is rolled back, or when `announcer` is gone by then. The way a
     * repository announces its writes.
     */
    void announceChange(QObject *announcer, const StoreChange &change,
                        std::function<void(const StoreChange &)> announce);
    /// Runs the work and announcements of a transaction committed on db() directly (a
    /// savepoint released as the outermost unit) now instead of on the next turn of the
    /// event loop; nothing while a transaction is open or announcements are held
    /// (AnnouncementHold).
    void runCommittedWorkNow() { runCommittedWork(); }
    /**
     * Whether a change is being announced through this connection now (announceChange(), a
     * preference's change; ChangeAnnouncement): a receiver of the announcement is on the
     * stack, and often the write announced with it. A receiver writes nothing then, but
     * leaves its writes for afterAnnouncements().
     */
    bool isAnnouncing() const { return m_announcing > 0; }
    /// How many announcements are on the stack now: more than one when a receiver's write
    /// was announced inside another's announcement.
    int announcementDepth() const { return m_announcing; }
    /**
     * Runs `work`, a write that a receiver of a change makes in return, once no announcement
     * is on the stack: at once when none is, else on the next turn of the event loop, when
     * the write announced, its writer and the other receivers are done. Dropped when
     * `context` is gone by then.
     */
    void afterAnnouncements(QObject *context, std::function<void()> work);
    /// The writes committed on this connection while a change was being announced: a
    /// receiver that wrote inside another's write. Each is logged; there should be none.
    int writesWhileAnnouncing() const { return m_writesWhileAnnouncing; }
    /// For ChangeAnnouncement.
    void beginAnnouncing();
    void endAnnouncing();
    /// For AnnouncementHold.
    void holdAnnouncements();
    void releaseAnnouncements();
    /// An empty change from the source that the innermost ChangeScope open now names: the
    /// user, when none is.
    StoreChange newChange() const;
    ChangeOrigin changeOrigin() const { return m_changeOrigin; }
    const void *changeWriter() const { return m_changeWriter; }
    /// For ChangeScope.
    void setChangeSource(ChangeOrigin origin, const void *writer);

    /**
     * Whether the schema holds the to-do store (from migration 7 on), so that the
     * repositories keep the to-dos of the bodies they write. Only a database that is not
     * migrated yet has none.
     */
    bool hasTodoStore();

    /// Whether the file keeps its text as UTF-8 (as every database this program makes
    /// does), so that text read as bytes is UTF-8.
    bool isUtf8() const { return m_isUtf8; }

    /**
     * The SQLite connection beneath db(), for the reads that step through many rows
     * (RowCursor); null when statements may not be run on it directly. They may only when
     * Qt's driver runs on the very SQLite library this program is linked with, which open()
     * checks, and while setNativeReads() allows it.
     */
    sqlite3 *nativeHandle() const { return m_nativeReads ? m_native : nullptr; }
    /// Lets RowCursor run statements on nativeHandle() (the default) or makes it use Qt's
    /// driver: the results are the same, so this is for tests and for tracking down faults.
    void setNativeReads(bool allowed) { m_nativeReads = allowed; }

    bool ensureSchemaVersion();
    /// The stored version, 0 for an empty database, -1 when it cannot be read.
    int currentVersion();
    bool setVersion(int version);

    // Each migration is one unit of work that can run again over what an earlier,
    // interrupted run of it left: called on its own it commits itself; runMigrations()
    // commits it together with the version it reaches.

    /// Migration 1: every table, index, the full-text index and its triggers.
    bool createSchema();
    /// Migration 2: `notes` without a reference to `notebooks`; legacy default notebooks go.
    bool migrateToV2_DropNotebookFk();
    /// Migration 3: the full-text index holds the plain text of each body, not its JSON.
    bool migrateToV3_IndexPlainText();
    /// Migration 4: the full-text index holds the text of tables too; the note lists read
    /// their columns from one covering index.
    bool migrateToV4_IndexTableText();
    /// Migration 5: the full-text index answers three-letter prefixes from an index of its
    /// own, as it does one and two letters, instead of gathering every word they begin.
    bool migrateToV5_IndexThreeLetterPrefixes();
    /// Migration 6: each note records what the sync service last confirmed holding of it
    /// (Note::syncedBodyHash, its notebook and trash state); known for the synced notes.
    bool migrateToV6_RecordSyncedState();
    /// Migration 7: the to-do store, the to-dos of every body kept for the to-do list.
    bool migrateToV7_KeepTodos();

signals:
    /// After each migration that runMigrations() committed, with the version it reached.
    void migrationApplied(int version, const QString &description);
    void migrationError(int version, const QString &message);
    /// A long migration's progress: `done` of `total` steps, as it goes.
    void migrationProgress(int version, int done, int total);

private:
    /// Logs that the database at `version` is left alone and emits migrationError().
    void refuseNewerVersion(int version);
    bool hasFullTextSearch(QString *errorText);
    sqlite3 *sameLibraryHandle() const;
    void setCommitHooks(bool installed);
    void runCommittedWork();
    /// The work and changes left for the transaction that just committed become due.
    void takeCommittedWork();
    static int onCommit(void *database);
    static void onRollback(void *database);
    /// After every commit: merges the log into the file once it is long enough.
    static int onLogWritten(void *database, sqlite3 *connection, const char *name, int pages);
    /// Waits as SQLite's own busy time-out does, and records that a connection waited.
    static int onBusy(void *database, int count);
    /// setBusyTimeout() on the connection as it is now.
    bool applyBusyTimeout();
    /// The transaction of transaction() ended, committed or not.
    void endOwnTransaction();
    /// Closes the connection, once the log flusher is done with its file.
    void closeConnection();

    QString m_connectionName;
    QSqlDatabase m_db;
    bool m_isUtf8 = true;
    /// Once found, the to-do store stays: only its absence is asked again.
    bool m_hasTodoStore = false;
    sqlite3 *m_native = nullptr;
    bool m_nativeReads = true;
    int m_busyTimeoutMs = StartUpBusyTimeoutMs;

    bool m_inOwnTransaction = false; ///< begun with transaction()
    /// makeTransactionTheUnit(), and a write in it failed.
    bool m_transactionIsTheUnit = false;
    bool m_transactionFailed = false;
    bool m_backgroundWriter = false;
    /// SQLite's synchronous=FULL; otherwise LogFlusher brings the log to the disk.
    bool m_commitsWaitForDisk = true;
    /// The file SQLite opened, for LogFlusher.
    QByteArray m_path;
    /// When this connection began to wait for the lock it waits for now (WriteTurns::clockMs()).
    qint64 m_waitStartedMs = 0;
    bool m_yieldToBackground = false;
    bool m_yieldedToBackground = false;
    /// Left for after the transaction that is open now.
    std::vector<std::function<void()>> m_workAfterCommit;
    /// Its transaction committed; runs as soon as no transaction is open.
    std::vector<std::function<void()>> m_committedWork;
    bool m_committedWorkScheduled = false;

    struct PendingChange
    {
        QPointer<QObject> announcer;
        StoreChange change;
        std::function<void(const StoreChange &)> announce;
    };
    /// Announced after the transaction that is open now, in this order.
    std::vector<PendingChange> m_pendingChanges;
    /// The announcement of a change that took effect, for the committed work.
    std::function<void()> announcementOf(PendingChange pending);
    /// Announcements on the stack now (isAnnouncing()).
    int m_announcing = 0;
    /// AnnouncementHolds open now: committed changes wait for the last to end.
    int m_announcementsHeld = 0;
    int m_writesWhileAnnouncing = 0;
    ChangeOrigin m_changeOrigin = ChangeOrigin::User;
    const void *m_changeWriter = nullptr;
};

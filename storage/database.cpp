// SPDX-License-Identifier: MIT
#include "storage/database.h"

#include "storage/logflusher.h"
#include "storage/storagelog.h"
#include "storage/storefiles.h"
#include "storage/writeturns.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QTimer>
#include <QUrl>
#include <QUuid>

#include <sqlite3.h>

#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <iterator>
#include <optional>
#include <utility>
#include <vector>

namespace {

constexpr qint64 MemoryMapBytes = qint64(2) * 1024 * 1024 * 1024 - 65536;

// The log is merged into the file once it holds this many pages, as SQLite does by default.
constexpr int CheckpointPages = 1000;

// Whether files mapped from now on are read a page at a time (Database::setReadsAtRandom()).
std::atomic<bool> readsAtRandom{false};

// Maps as mmap() does; the mapping is marked as read at random while that is asked for.
void *mapFile(void *address, size_t length, int protection, int flags, int fd, off_t offset)
{
    void *mapped = ::mmap(address, length, protection, flags, fd, offset);
    if (mapped != MAP_FAILED && readsAtRandom.load(std::memory_order_relaxed))
        ::madvise(mapped, length, MADV_RANDOM);
    return mapped;
}

// SQLite maps its files with the system calls of its Unix file layer, which may be replaced
// before the first file is opened. A larger mapping made by mremap() keeps the advice.
bool mapFilesThroughOurs()
{
    sqlite3_vfs *vfs = sqlite3_vfs_find(nullptr);
    if (!vfs || vfs->iVersion < 3 || !vfs->xSetSystemCall || !vfs->xGetSystemCall ||
        !vfs->xGetSystemCall(vfs, "mmap"))
        return false;
    return vfs->xSetSystemCall(vfs, "mmap", reinterpret_cast<sqlite3_syscall_ptr>(&mapFile)) ==
           SQLITE_OK;
}

/**
 * The schema version stored in the database file at `path`, read without changing anything
 * of it or beside it: no journal mode switched, no side file made, nothing merged from the
 * write-ahead log. Nothing when the file is new, is no SQLite file, or its version cannot be
 * read this way.
 *
 * The file and its side files are only looked at here (stat), and read through SQLite alone.
 * Another connection of this program may have them open already, and closing any descriptor of
 * a file ends every lock the process holds on it: the store's connection would lose the lock
 * that keeps other programs from merging its log into the file and deleting the log under it.
 * SQLite shares its locks among the connections of a process and keeps a descriptor open
 * until none of them holds a lock any more.
 */
std::optional<int> peekStoredVersion(const QString &path)
{
    const QFileInfo file(path);
    if (!file.exists() || file.size() == 0)
        return std::nullopt;
    const QFileInfo log(path + QStringLiteral("-wal"));
    const QString sharedMemory = path + QStringLiteral("-shm");
    const bool hadSharedMemory = QFileInfo::exists(sharedMemory);
    const bool hasJournal = QFileInfo::exists(path + QStringLiteral("-journal"));

    // Without a log with frames in it and without a rollback journal, the file holds all of
    // the store, in either journal mode, and is read as unchanging: with no lock, no log and no
    // side file. A log with frames must be read through; the connection then merges nothing
    // into the file when it closes. A journal is read as any reader would, under its locks.
    QByteArray uri = "file:" + QUrl::toPercentEncoding(file.absoluteFilePath(), "/");
    const bool readsLog = log.exists() && log.size() > 0;
    if (!readsLog && !hasJournal)
        uri += "?immutable=1";
    else if (readsLog && hadSharedMemory)
        uri += "?readonly_shm=1"; // the log's index as it is, read and not rebuilt
    sqlite3 *connection = nullptr;
    std::optional<int> version;
    if (sqlite3_open_v2(uri.constData(), &connection, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI,
                        nullptr) == SQLITE_OK) {
        sqlite3_db_config(connection, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
        sqlite3_busy_timeout(connection, Database::StartUpBusyTimeoutMs);
        sqlite3_stmt *statement = nullptr;
        if (sqlite3_prepare_v2(connection, "SELECT version FROM schema_version LIMIT 1", -1,
                               &statement, nullptr) == SQLITE_OK &&
            sqlite3_step(statement) == SQLITE_ROW) {
            version = sqlite3_column_int(statement, 0);
        }
        sqlite3_finalize(statement);
    }
    sqlite3_close(connection);
    // Reading the log needs its shared index, which SQLite makes when it is missing; a store
    // that is then refused gets none of ours. Removing a name opens nothing.
    if (readsLog && !hadSharedMemory && version && *version > Database::SchemaVersion)
        QFile::remove(sharedMemory);
    return version;
}

} // namespace

Database::Database(QObject *parent)
    : QObject(parent), m_connectionName(QUuid::createUuid().toString(QUuid::WithoutBraces))
{}

Database::~Database()
{
    // Files of purges that did commit are not left behind.
    runCommittedWork();
    setCommitHooks(false);
    // Closing undoes a transaction still open.
    endOwnTransaction();
    closeConnection();
    // Release our handle first, or the registry reports the connection as still in use.
    m_db = QSqlDatabase();
    QSqlDatabase::removeDatabase(m_connectionName);
}

bool Database::open(const QString &path)
{
    if (path.isEmpty()) {
        qCCritical(lcStorage) << "Failed to open database: no database path "
                                 "(the client identifier could not be read or stored)";
        return false;
    }
    QDir().mkpath(QFileInfo(path).absolutePath());

    // Searches read on several connections at once (BackgroundSearch), and SQLite's own
    // count of the memory it uses would have them all wait on one lock at every allocation.
    // The count can be switched off only before the library is first used: before the first open,
    // the look at the stored version included.
    static const int noMemoryCount = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
    Q_UNUSED(noMemoryCount)
    static const bool ownMapping = mapFilesThroughOurs();
    Q_UNUSED(ownMapping)

    // A store made by a newer program is refused before any statement of ours could change
    // it: switching it to write-ahead logging rewrites its header, and closing a connection
    // to it merges its log into it.
    if (const std::optional<int> stored = peekStoredVersion(path);
        stored && *stored > SchemaVersion) {
        refuseNewerVersion(*stored);
        return false;
    }

    if (!m_db.isValid())
        m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connectionName);
    setCommitHooks(false);
    m_native = nullptr;
    m_hasTodoStore = false;
    closeConnection();
    m_db.setDatabaseName(path);
    if (!m_db.open()) {
        qCCritical(lcStorage).noquote() << "Failed to open database:" << m_db.lastError().text();
        return false;
    }

    setBusyTimeout(StartUpBusyTimeoutMs);
    QSqlQuery pragma(m_db);
    // A new file gets pages large enough to hold most note rows whole, which makes reading
    // the lists far quicker; an existing file keeps the size it has.
    pragma.exec(QStringLiteral("PRAGMA page_size=16384"));
    // SQLite answers with the mode that took: a file system without the shared memory that
    // write-ahead logging needs keeps the rollback journal.
    QString journalMode;
    if (pragma.exec(QStringLiteral("PRAGMA journal_mode=WAL")) && pragma.next())
        journalMode = pragma.value(0).toString();
    else
        journalMode = pragma.lastError().text();
    const bool writeAheadLog = journalMode.compare(QLatin1String("wal"), Qt::CaseInsensitive) == 0;
    pragma.exec(QStringLiteral("PRAGMA foreign_keys=ON"));
    // Reading pages straight from the mapped file instead of copying each through the page
    // cache makes the lists and searches of large stores several times quicker.
    pragma.exec(QStringLiteral("PRAGMA mmap_size=%1").arg(MemoryMapBytes));
    m_isUtf8 = !pragma.exec(QStringLiteral("PRAGMA encoding")) || !pragma.next() ||
               pragma.value(0).toString() == QLatin1String("UTF-8");
    pragma.finish();

    m_native = sameLibraryHandle();
    // With the library's own handle, waits are counted (lockWaitedForWithin()).
    applyBusyTimeout();

    QString errorText;
    if (!hasFullTextSearch(&errorText)) {
        qCCritical(lcStorage).noquote() << "Failed to open database:" << errorText;
        m_native = nullptr;
        m_db.close();
        return false;
    }
    setCommitHooks(true);
    // Commits leave bringing the log to the disk to the log flusher, which does it at once;
    // only a connection whose commits reach onLogWritten() can (not one of another library),
    // and only with a log. Without one every commit waits for the disk, as SQLite's rollback
    // journal needs to keep the store whole through a power cut.
    m_path.clear();
    m_commitsWaitForDisk = true;
    if (m_native)
        m_path = QByteArray(sqlite3_db_filename(m_native, "main"));
    if (m_native && writeAheadLog && !LogFlusher::failed()) {
        QSqlQuery synchronous(m_db);
        m_commitsWaitForDisk = !synchronous.exec(QStringLiteral("PRAGMA synchronous=NORMAL"));
    } else if (!writeAheadLog) {
        QSqlQuery synchronous(m_db);
        synchronous.exec(QStringLiteral("PRAGMA synchronous=FULL"));
        qCWarning(lcStorage).noquote()
            << QStringLiteral("Database cannot use write-ahead logging here (journal mode "
                              "%1): every commit waits for the disk")
                   .arg(journalMode);
    }

    StoreFiles::opened(path);
    qCInfo(lcStorage).noquote() << "Database opened:" << path;
    return true;
}

void Database::closeConnection()
{
    if (!m_db.isOpen())
        return;
    // The flusher reads the log through a connection of its own while it brings it to the
    // disk: once it is done, this one is the last and merges the log into the file as it
    // closes.
    LogFlusher::waitUntilFlushed();
    m_db.close();
    StoreFiles::closed(m_db.databaseName());
}

// Statements may be run on the driver's own connection only with the SQLite library that
// made it. On Debian Qt's driver uses the system library, which this program is linked with
// too; a driver with a copy of its own reports another source, and then Qt's driver does all
// the reading.
sqlite3 *Database::sameLibraryHandle() const
{
    const QVariant handle = m_db.driver()->handle();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return nullptr;
    QSqlQuery source(m_db);
    if (!source.exec(QStringLiteral("SELECT sqlite_source_id()")) || !source.next() ||
        source.value(0).toString() != QLatin1String(sqlite3_sourceid()))
        return nullptr;
    return *static_cast<sqlite3 *const *>(handle.constData());
}

// Notes are found only through an FTS5 index; a driver built without it must not open a
// database that then cannot be searched (or migrated).
bool Database::hasFullTextSearch(QString *errorText)
{
    QSqlQuery probe(m_db);
    if (!probe.exec(QStringLiteral("CREATE VIRTUAL TABLE temp.notes_fts5_probe USING fts5(x)"))) {
        const QString driverText = probe.lastError().text();
        if (driverText.contains(QLatin1String("no such module")))
            *errorText = QStringLiteral("the SQLite library has no FTS5 full-text search (%1)")
                             .arg(driverText);
        else
            *errorText = driverText;
        return false;
    }
    probe.exec(QStringLiteral("DROP TABLE temp.notes_fts5_probe"));
    return true;
}

bool Database::setBusyTimeout(int milliseconds)
{
    m_busyTimeoutMs = milliseconds;
    return applyBusyTimeout();
}

bool Database::applyBusyTimeout()
{
    if (m_native)
        return sqlite3_busy_handler(m_native, &Database::onBusy, this) == SQLITE_OK;
    // As a statement, so that it works whichever SQLite library Qt's driver runs on.
    QSqlQuery pragma(m_db);
    return pragma.exec(QStringLiteral("PRAGMA busy_timeout=%1").arg(m_busyTimeoutMs));
}

void Database::setReadsAtRandom(bool atRandom)
{
    readsAtRandom.store(atRandom, std::memory_order_relaxed);
}

bool Database::mapFileAgain()
{
    // Unmapped now, when no page of the mapping is in use, and mapped at the next read.
    QSqlQuery pragma(m_db);
    return pragma.exec(QStringLiteral("PRAGMA mmap_size=0")) &&
           pragma.exec(QStringLiteral("PRAGMA mmap_size=%1").arg(MemoryMapBytes));
}

void Database::setYieldToBackground(bool yield)
{
    m_yieldToBackground = yield;
}

qint64 Database::totalChanges() const
{
    return m_native ? qint64(sqlite3_total_changes64(m_native)) : -1;
}

int Database::onBusy(void *database, int count)
{
    auto *self = static_cast<Database *>(database);
    const qint64 now = WriteTurns::clockMs();
    if (count == 0)
        self->m_waitStartedMs = now;
    if (!self->m_backgroundWriter)
        WriteTurns::lockWaited();
    const qint64 waited = now - self->m_waitStartedMs;
    // Behind a slice of this program's own background writer the wait is its turn, not a
    // failure: it is taken as soon as the slice ends (WriteTurns, rules 1 and 2).
    const bool behindBackground =
        !self->m_backgroundWriter && WriteTurns::backgroundWriterHoldsLock();
    if (behindBackground && self->m_yieldToBackground) {
        self->m_yieldedToBackground = true;
        WriteTurns::requestTurn();
        return 0;
    }
    const qint64 limit = behindBackground
                             ? std::max(self->m_busyTimeoutMs, WriteTurns::BackgroundWriterWaitMs)
                             : self->m_busyTimeoutMs;
    const qint64 left = limit - waited;
    if (left <= 0)
        return 0;
    // The pauses of SQLite's own busy time-out: short at first, then longer.
    static constexpr int Pauses[] = {1, 2, 5, 10, 15, 20, 25, 25, 25, 50, 50, 100};
    constexpr int PauseCount = int(std::size(Pauses));
    const int pause = behindBackground ? WriteTurns::BehindBackgroundPauseMs
                                       : Pauses[std::min(count, PauseCount - 1)];
    sqlite3_sleep(int(std::min<qint64>(pause, left)));
    return 1;
}

bool Database::isWritable()
{
    // Reading works on a read-only file, and beginning a transaction may too: only a write
    // tells. The row is written as it is, and the transaction rolled back.
    if (isInTransaction())
        return false;
    QSqlQuery probe(m_db);
    const auto fail = [&](const QString &errorText) {
        qCCritical(lcStorage).noquote() << "Database cannot be written:" << errorText;
        probe.finish();
        // Also when SQLite ended the transaction itself: then this fails, harmlessly.
        probe.exec(QStringLiteral("ROLLBACK"));
        return false;
    };
    if (!probe.exec(QStringLiteral("BEGIN IMMEDIATE"))) {
        qCCritical(lcStorage).noquote()
            << "Database cannot be written:" << probe.lastError().text();
        return false;
    }
    if (!probe.exec(QStringLiteral("UPDATE schema_version SET version = version")))
        return fail(probe.lastError().text());
    probe.finish();
    if (!probe.exec(QStringLiteral("ROLLBACK")))
        return fail(probe.lastError().text());
    return true;
}

bool Database::hasTodoStore()
{
    if (m_hasTodoStore)
        return true;
    QSqlQuery query(m_db);
    m_hasTodoStore = query.exec(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' "
                                               "AND name = 'note_todo_scans'")) &&
                     query.next();
    return m_hasTodoStore;
}

void Database::prepareWrite()
{
    if (m_commitsWaitForDisk || !LogFlusher::failed() || isInTransaction())
        return;
    QSqlQuery synchronous(m_db);
    m_commitsWaitForDisk = synchronous.exec(QStringLiteral("PRAGMA synchronous=FULL"));
}

void Database::setBackgroundWriter(bool background)
{
    m_backgroundWriter = background;
    // A slice's pages stay in memory until it commits: with SQLite's small default cache,
    // the index merges of a slice wrote pages out to the log in the middle of it, and the
    // window waited for that too.
    QSqlQuery cache(m_db);
    cache.exec(background ? QStringLiteral("PRAGMA cache_size=-%1").arg(BackgroundCacheKiB)
                          : QStringLiteral("PRAGMA cache_size=-2000"));
}

bool Database::transaction()
{
    if (isInTransaction())
        return false;
    prepareWrite();
    // The write lock is taken at the start, waiting for another writer as long as the busy
    // time-out allows. A transaction that took it only at its first write, after reading,
    // would get "database is locked" at once whenever another connection writes.
    QSqlQuery begin(m_db);
    if (!begin.exec(QStringLiteral("BEGIN IMMEDIATE")))
        return false;
    m_inOwnTransaction = true;
    if (m_backgroundWriter)
        WriteTurns::backgroundLockTaken();
    return true;
}

void Database::endOwnTransaction()
{
    if (!m_inOwnTransaction)
        return;
    m_inOwnTransaction = false;
    m_transactionIsTheUnit = false;
    m_transactionFailed = false;
    if (m_backgroundWriter)
        WriteTurns::backgroundLockReleased();
}

bool Database::writeTransaction()
{
    // Every transaction now takes the write lock at its start.
    return transaction();
}

void Database::makeTransactionTheUnit()
{
    if (m_inOwnTransaction)
        m_transactionIsTheUnit = true;
}

bool Database::commit()
{
    if (!m_inOwnTransaction)
        return false;
    if (m_transactionFailed) {
        // Part of a write that failed inside is in it: only the whole can be undone.
        qCWarning(lcStorage) << "Database: a transaction whose write failed was not committed";
        return false;
    }
    if (!m_db.commit()) {
        // A commit that SQLite undid itself (a full disk, say) ends the transaction, and
        // onRollback() dropped its work; otherwise the caller rolls back.
        if (m_native && sqlite3_get_autocommit(m_native))
            endOwnTransaction();
        return false;
    }
    endOwnTransaction();
    // With the hooks set, onCommit() has moved the work already.
    takeCommittedWork();
    runCommittedWork();
    return true;
}

bool Database::rollback()
{
    if (!m_inOwnTransaction)
        return false;
    const bool rolledBack = m_db.rollback();
    endOwnTransaction();
    m_workAfterCommit.clear();
    m_pendingChanges.clear();
    return rolledBack;
}

bool Database::isInTransaction() const
{
    return m_inOwnTransaction || (m_native && m_db.isOpen() && !sqlite3_get_autocommit(m_native));
}

void Database::runAfterCommit(std::function<void()> work)
{
    if (isInTransaction()) {
        m_workAfterCommit.push_back(std::move(work));
        return;
    }
    runCommittedWork();
    work();
}

void Database::announceChange(QObject *announcer, const StoreChange &change,
                              std::function<void(const StoreChange &)> announce)
{
    if (!isInTransaction() && m_announcementsHeld > 0) {
        // Its writer takes the write in first (AnnouncementHold).
        m_committedWork.push_back(announcementOf({announcer, change, std::move(announce)}));
        return;
    }
    if (!isInTransaction()) {
        runCommittedWork();
        // What the listeners write is their own change, not one of the scope open here.
        const ChangeScope listeners(this, ChangeOrigin::User);
        const ChangeAnnouncement announcing(this);
        announce(change);
        return;
    }
    for (PendingChange &pending : m_pendingChanges) {
        if (pending.announcer == announcer && pending.change.hasSameSource(change)) {
            pending.change.merge(change);
            return;
        }
    }
    m_pendingChanges.push_back({announcer, change, std::move(announce)});
}

StoreChange Database::newChange() const
{
    StoreChange change;
    change.origin = m_changeOrigin;
    change.writer = m_changeWriter;
    return change;
}

void Database::setChangeSource(ChangeOrigin origin, const void *writer)
{
    m_changeOrigin = origin;
    m_changeWriter = writer;
}

void Database::takeCommittedWork()
{
    std::move(m_workAfterCommit.begin(), m_workAfterCommit.end(),
              std::back_inserter(m_committedWork));
    m_workAfterCommit.clear();
    for (PendingChange &pending : m_pendingChanges)
        m_committedWork.push_back(announcementOf(std::move(pending)));
    m_pendingChanges.clear();
}

std::function<void()> Database::announcementOf(PendingChange pending)
{
    return [this, pending = std::move(pending)] {
        if (!pending.announcer)
            return;
        const ChangeAnnouncement announcing(this);
        pending.announce(pending.change);
    };
}

void Database::afterAnnouncements(QObject *context, std::function<void()> work)
{
    if (!isAnnouncing()) {
        work();
        return;
    }
    // The turn after this one: the write announced, its writer and every receiver of the
    // announcement are done by then, unless a receiver runs an event loop of its own (a
    // dialog): then the turn after the announcement is asked for again.
    QMetaObject::invokeMethod(
        context,
        [database = QPointer<Database>(this), context, work = std::move(work)]() mutable {
            if (database)
                database->afterAnnouncements(context, std::move(work));
        },
        Qt::QueuedConnection);
}

void Database::beginAnnouncing()
{
    ++m_announcing;
}

void Database::endAnnouncing()
{
    --m_announcing;
}

void Database::holdAnnouncements()
{
    ++m_announcementsHeld;
}

void Database::releaseAnnouncements()
{
    if (m_announcementsHeld > 0 && --m_announcementsHeld == 0)
        runCommittedWork();
}

void Database::runCommittedWork()
{
    m_committedWorkScheduled = false;
    // The end of that transaction, or of the hold, brings it back here.
    if (isInTransaction() || m_announcementsHeld > 0)
        return;
    std::vector<std::function<void()>> work;
    work.swap(m_committedWork);
    const ChangeScope listeners(this, ChangeOrigin::User);
    for (const std::function<void()> &run : work)
        run();
}

// SQLite tells of every commit and rollback on the connection, also of transactions begun
// on db() directly. The hooks run inside SQLite's statement and may not use the connection:
// they only sort the work, which runs once the statement is over.
void Database::setCommitHooks(bool installed)
{
    if (!m_native)
        return;
    sqlite3_commit_hook(m_native, installed ? &Database::onCommit : nullptr,
                        installed ? this : nullptr);
    sqlite3_rollback_hook(m_native, installed ? &Database::onRollback : nullptr,
                          installed ? this : nullptr);
    // In place of SQLite's own merging of the log, which runs after any commit that finds it
    // long enough.
    if (installed)
        sqlite3_wal_hook(m_native, &Database::onLogWritten, this);
    else
        sqlite3_wal_autocheckpoint(m_native, CheckpointPages);
}

int Database::onLogWritten(void *database, sqlite3 *connection, const char *name, int pages)
{
    const auto *self = static_cast<const Database *>(database);
    if (!self->m_commitsWaitForDisk)
        LogFlusher::request(self->m_path);
    if (self->m_backgroundWriter) {
        WriteTurns::backgroundCommitted();
    } else if (WriteTurns::backgroundWriting()) {
        // Merging a long log takes a while: while the sync writes, slice after slice, the
        // merge is left to its commits, on its thread, and a save of the window never waits
        // for one (WriteTurns, rule 5).
        return SQLITE_OK;
    }
    if (pages >= CheckpointPages)
        sqlite3_wal_checkpoint_v2(connection, name, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
    return SQLITE_OK;
}

int Database::onCommit(void *database)
{
    auto *self = static_cast<Database *>(database);
    if (self->m_announcing > 0) {
        // A receiver of an announcement wrote while the write it heard of, and the other
        // receivers, were still under way (WriteTurns, rule 6).
        ++self->m_writesWhileAnnouncing;
        qCWarning(lcStorage) << "A write was committed while a change was being announced";
    }
    if (!self->m_workAfterCommit.empty() || !self->m_pendingChanges.empty()) {
        self->takeCommittedWork();
        if (!self->m_committedWorkScheduled) {
            self->m_committedWorkScheduled = true;
            QTimer::singleShot(0, self, [self] { self->runCommittedWork(); });
        }
    }
    return 0; // go on with the commit
}

void Database::onRollback(void *database)
{
    auto *self = static_cast<Database *>(database);
    self->m_workAfterCommit.clear();
    self->m_pendingChanges.clear();
}

// SPDX-License-Identifier: MIT
// Opening the database: a new one and its schema, its connections, a file that is no
// database, the work that waits for a commit, and the log brought to the disk after one.

#include "storage/database.h"
#include "storage/logflusher.h"
#include "storage/noterepository.h"
#include "storage/platform.h"
#include "storage/sqlsavepoint.h"
#include "storage/writeturns.h"
#include "tests/storage/migrationfixtures.h"
#include "tests/storage/storagefixture.h"
#include "tests/support/temporarydatadir.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSemaphore>
#include <QSignalSpy>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <memory>
#include <mutex>

#include <sqlite3.h>

using StorageTest::LogCapture;
using namespace StorageTest::Migrations;

class TestDatabase : public QObject
{
    Q_OBJECT

private slots:
    void newDatabase();
    void reopenRunsNoMigration();
    void newerStoreIsLeftByteForByte_data();
    void newerStoreIsLeftByteForByte();
    void connectionsAreNamedAndPrivate();
    void nativeReadsShareTheDriversLibrary();
    void foreignKeysAreEnforced_data();
    void foreignKeysAreEnforced();
    void notADatabase();
    void workAfterCommit();
    void transactionWaitsForAnotherWriter();
    void fileIsMappedForRandomReadsWhileAskedFor();
    void commitsLeaveTheDiskToTheFlusher_data();
    void commitsLeaveTheDiskToTheFlusher();
    void aFailedFlushMakesCommitsWaitForTheDisk();
    void storeWithoutWriteAheadLogWaitsForTheDisk();
    void flushLog_data();
    void flushLog();
};

namespace {

/// Records the stores whose logs the flusher is asked to bring to the disk, and answers
/// `succeeds`.
class FlushRecorder
{
public:
    explicit FlushRecorder(bool succeeds)
    {
        LogFlusher::setFlushForTesting([this, succeeds](const QByteArray &path) {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_paths.append(QString::fromLocal8Bit(path));
            return succeeds;
        });
    }
    ~FlushRecorder() { LogFlusher::setFlushForTesting(nullptr); }

    /// What was flushed once every request made until now has been served.
    QStringList flushed()
    {
        LogFlusher::waitUntilFlushed();
        std::lock_guard<std::mutex> lock(m_mutex);
        return std::exchange(m_paths, {});
    }

private:
    std::mutex m_mutex;
    QStringList m_paths;
};

/**
 * While it lives, SQLite's default file layer is one that gives its files no shared memory,
 * as on a file system that cannot share memory between processes: SQLite then refuses
 * write-ahead logging and keeps the rollback journal. Everything else is the Unix layer's.
 */
class NoSharedMemory
{
public:
    NoSharedMemory() : m_unix(sqlite3_vfs_find("unix"))
    {
        if (!m_unix)
            return;
        s_unix = m_unix;
        m_layer = *m_unix;
        m_layer.zName = "notes-test-no-shm";
        m_layer.szOsFile = int(sizeof(File)) + m_unix->szOsFile;
        m_layer.xOpen = &open;
        m_registered = sqlite3_vfs_register(&m_layer, 1) == SQLITE_OK;
    }
    ~NoSharedMemory()
    {
        if (!m_registered)
            return;
        sqlite3_vfs_unregister(&m_layer);
        sqlite3_vfs_register(m_unix, 1);
    }

    bool isActive() const { return m_registered; }

private:
    // The Unix layer's file follows ours in the same block.
    struct File
    {
        sqlite3_file base;
        sqlite3_file *real() { return reinterpret_cast<sqlite3_file *>(this + 1); }
    };
    static sqlite3_file *real(sqlite3_file *file) { return reinterpret_cast<File *>(file)->real(); }

    static int open(sqlite3_vfs *, const char *name, sqlite3_file *file, int flags, int *outFlags)
    {
        File *own = reinterpret_cast<File *>(file);
        own->base.pMethods = nullptr;
        const int opened = s_unix->xOpen(s_unix, name, own->real(), flags, outFlags);
        if (own->real()->pMethods)
            own->base.pMethods = &Methods;
        return opened;
    }

    // The first version of the methods: no shared memory, no memory mapping.
    static constexpr sqlite3_io_methods Methods = {
        1,
        [](sqlite3_file *f) { return real(f)->pMethods->xClose(real(f)); },
        [](sqlite3_file *f, void *buffer, int amount, sqlite3_int64 offset) {
            return real(f)->pMethods->xRead(real(f), buffer, amount, offset);
        },
        [](sqlite3_file *f, const void *buffer, int amount, sqlite3_int64 offset) {
            return real(f)->pMethods->xWrite(real(f), buffer, amount, offset);
        },
        [](sqlite3_file *f, sqlite3_int64 size) {
            return real(f)->pMethods->xTruncate(real(f), size);
        },
        [](sqlite3_file *f, int flags) { return real(f)->pMethods->xSync(real(f), flags); },
        [](sqlite3_file *f, sqlite3_int64 *size) {
            return real(f)->pMethods->xFileSize(real(f), size);
        },
        [](sqlite3_file *f, int lock) { return real(f)->pMethods->xLock(real(f), lock); },
        [](sqlite3_file *f, int lock) { return real(f)->pMethods->xUnlock(real(f), lock); },
        [](sqlite3_file *f, int *reserved) {
            return real(f)->pMethods->xCheckReservedLock(real(f), reserved);
        },
        [](sqlite3_file *f, int op, void *argument) {
            return real(f)->pMethods->xFileControl(real(f), op, argument);
        },
        [](sqlite3_file *f) { return real(f)->pMethods->xSectorSize(real(f)); },
        [](sqlite3_file *f) { return real(f)->pMethods->xDeviceCharacteristics(real(f)); },
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
    };

    static inline sqlite3_vfs *s_unix = nullptr;
    sqlite3_vfs *m_unix;
    sqlite3_vfs m_layer = {};
    bool m_registered = false;
};

int synchronousLevel(const Database &database)
{
    QSqlQuery query(database.db());
    return query.exec(QStringLiteral("PRAGMA synchronous")) && query.next() ? query.value(0).toInt()
                                                                            : -1;
}

/// Writes a preference in the way `how` names: "transaction", "savepoint" or "statement".
bool writeOnce(Database &database, const QString &how)
{
    const QString write =
        QStringLiteral("INSERT OR REPLACE INTO preferences (key, value) VALUES ('flushed', 'yes')");
    if (how == QLatin1String("transaction")) {
        return database.transaction() && QSqlQuery(database.db()).exec(write) && database.commit();
    }
    if (how == QLatin1String("savepoint")) {
        SqlSavepoint unit(&database, QStringLiteral("flushed"));
        return unit.isActive() && QSqlQuery(database.db()).exec(write) && unit.release();
    }
    return QSqlQuery(database.db()).exec(write);
}

} // namespace

void TestDatabase::newDatabase()
{
    NotesTest::TemporaryDataDir data;
    LogCapture log;
    Database database;
    QSignalSpy applied(&database, &Database::migrationApplied);
    QVERIFY(database.open(Platform::databasePath()));
    QVERIFY(database.runMigrations());

    QCOMPARE(database.currentVersion(), Database::SchemaVersion);
    // Each migration is announced once it has committed, in order.
    QCOMPARE(applied.count(), Database::SchemaVersion);
    for (int i = 0; i < applied.count(); ++i)
        QCOMPARE(applied.at(i).at(0).toInt(), i + 1);
    QCOMPARE(applied.at(0).at(1).toString(), QStringLiteral("initial schema"));
    QCOMPARE(applied.at(1).at(1).toString(), QStringLiteral("drop default notebook + FK"));

    const QStringList messages = log.messages();
    QVERIFY(messages.contains("Database opened: " + Platform::databasePath()));
    QVERIFY(messages.contains("Running migration 1: initial schema"));
    QVERIFY(
        messages.contains("Running migration 2: drop default notebook + FK on notes.notebook_id"));
    QVERIFY(log.contains("Running migration 3:"));
    QVERIFY(log.contains("Running migration 4:"));
    QVERIFY(log.contains("Running migration 5:"));
    QVERIFY(log.contains("Running migration 6:"));
    QVERIFY(log.contains("Running migration 7:"));
    QCOMPARE(messages.last(),
             QStringLiteral("Database at version %1").arg(Database::SchemaVersion));

    const QSqlDatabase db = database.db();
    QCOMPARE(schemaNames(db, "table"),
             QStringList({"attachments", "note_operations", "note_snapshots", "note_summaries",
                          "note_task_settings", "note_todo_scans", "note_todos", "notebooks",
                          "notes", "notes_fts", "notes_fts_config", "notes_fts_content",
                          "notes_fts_data", "notes_fts_docsize", "notes_fts_idx", "preferences",
                          "schema_version", "sync_queue", "tasks"}));
    const QStringList indexes = schemaNames(db, "index");
    for (const char *name :
         {"idx_notebooks_deleted_at", "idx_notebooks_sync_status", "idx_notes_notebook_id",
          "idx_notes_updated_at", "idx_notes_modified_at", "idx_notes_deleted_at",
          "idx_notes_sync_status", "idx_note_operations_version", "idx_note_operations_synced",
          "idx_note_snapshots_version", "idx_attachments_note_id", "idx_sync_queue_entity",
          "idx_tasks_note_id", "idx_tasks_completed", "idx_tasks_due_date",
          "idx_notes_summary_list", "idx_notes_notebook_summary_list"})
        QVERIFY2(indexes.contains(QLatin1String(name)), name);
    QVERIFY(!indexes.contains("idx_notes_list"));
    QVERIFY(!indexes.contains("idx_notes_notebook_list"));
    QCOMPARE(schemaNames(db, "trigger"),
             QStringList({"note_todos_ad", "note_todos_au", "notes_ad", "notes_au"}));
    QCOMPARE(scalar(db, "SELECT count(*) FROM notes_fts").toInt(), 0);
    QCOMPARE(scalar(db, "PRAGMA journal_mode").toString(), QStringLiteral("wal"));
    QCOMPARE(scalar(db, "PRAGMA foreign_keys").toInt(), 1);
    QCOMPARE(scalar(db, "PRAGMA page_size").toInt(), 16384);

    // The columns of `notes` as every version stores them, then what the sync service
    // last confirmed of each note.
    QCOMPARE(db.record("notes").count(), 17);
    QCOMPARE(db.record("notes").fieldName(1), QStringLiteral("notebook_id"));
    QCOMPARE(db.record("notes").fieldName(13), QStringLiteral("permission"));
    QCOMPARE(db.record("notes").fieldName(14), QStringLiteral("synced_body_hash"));
    QCOMPARE(db.record("notes").fieldName(16), QStringLiteral("synced_in_trash"));
}

void TestDatabase::reopenRunsNoMigration()
{
    NotesTest::TemporaryDataDir data;
    {
        Database database;
        QVERIFY(database.open(Platform::databasePath()));
        QVERIFY(database.runMigrations());
    }
    LogCapture log;
    Database database;
    QSignalSpy applied(&database, &Database::migrationApplied);
    QVERIFY(database.open(Platform::databasePath()));
    QVERIFY(database.runMigrations());
    QCOMPARE(applied.count(), 0);
    QVERIFY(!log.contains("Running migration"));
    QVERIFY(log.messages().contains(
        QStringLiteral("Database at version %1").arg(Database::SchemaVersion)));

    // A version from a newer program is refused, and left alone.
    QVERIFY(database.setVersion(99));
    QSignalSpy errors(&database, &Database::migrationError);
    QTest::ignoreMessage(QtCriticalMsg,
                         QRegularExpression(QStringLiteral("^Database schema version 99 is newer "
                                                           "than this program's %1")
                                                .arg(Database::SchemaVersion)));
    QVERIFY(!database.runMigrations());
    QCOMPARE(errors.count(), 1);
    QCOMPARE(errors.at(0).at(0).toInt(), 99);
    QCOMPARE(database.currentVersion(), 99);
}

namespace {

/// Every file of the folder with its bytes, by name.
QMap<QString, QByteArray> filesIn(const QString &folder)
{
    QMap<QString, QByteArray> files;
    const QDir dir(folder);
    for (const QString &name : dir.entryList(QDir::Files | QDir::Hidden)) {
        QFile file(dir.filePath(name));
        files.insert(name, file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("?"));
    }
    return files;
}

} // namespace

void TestDatabase::newerStoreIsLeftByteForByte_data()
{
    QTest::addColumn<QString>("mode");
    QTest::newRow("rollback journal") << "journal";
    QTest::newRow("write-ahead log, closed") << "closed log";
    QTest::newRow("write-ahead log with frames, its writer killed") << "frames";
    QTest::newRow("write-ahead log with frames and index, its writer killed") << "frames and index";
}

// A store of a newer program (schema 99) is refused before any statement of ours changes
// it: not switched to write-ahead logging (its header would change and side files appear),
// and its log not merged into it when the connection closes.
void TestDatabase::newerStoreIsLeftByteForByte()
{
    QFETCH(QString, mode);
    NotesTest::TemporaryDataDir data;
    const QTemporaryDir store;
    const QString path = store.filePath(QStringLiteral("notes.db"));
    {
        Database newer;
        QVERIFY(newer.open(Platform::databasePath()));
        QVERIFY(newer.runMigrations());
        QVERIFY(newer.setVersion(99));
        if (mode == QLatin1String("journal")) {
            // Leaving the log needs the only connection: the flusher's is gone once it is done.
            LogFlusher::waitUntilFlushed();
            QVERIFY(QSqlQuery(newer.db()).exec(QStringLiteral("PRAGMA journal_mode=DELETE")));
        }
        if (mode.startsWith(QLatin1String("frames"))) {
            // The files as a writer killed now leaves them: the version is in the log.
            QStringList sideFiles{QStringLiteral("-wal")};
            if (mode == QLatin1String("frames and index"))
                sideFiles << QStringLiteral("-shm");
            QVERIFY(QFile::copy(Platform::databasePath(), path));
            for (const QString &side : sideFiles)
                QVERIFY(QFile::copy(Platform::databasePath() + side, path + side));
            QVERIFY(QFileInfo(path + QStringLiteral("-wal")).size() > 0);
        }
    }
    if (!mode.startsWith(QLatin1String("frames"))) {
        QVERIFY(QFile::copy(Platform::databasePath(), path));
        QCOMPARE(QDir(store.path()).entryList(QDir::Files).size(), 1);
    }
    const QMap<QString, QByteArray> before = filesIn(store.path());

    {
        Database database;
        QSignalSpy errors(&database, &Database::migrationError);
        QTest::ignoreMessage(QtCriticalMsg,
                             QRegularExpression(QStringLiteral("^Database schema version 99 is "
                                                               "newer than this program's %1 - "
                                                               "the database is left unchanged")
                                                    .arg(Database::SchemaVersion)));
        QVERIFY(!database.open(path));
        QCOMPARE(errors.count(), 1);
        QCOMPARE(errors.at(0).at(0).toInt(), 99);
    }
    const QMap<QString, QByteArray> after = filesIn(store.path());
    QCOMPARE(after.keys(), before.keys());
    for (auto it = before.constBegin(); it != before.constEnd(); ++it)
        QVERIFY2(after.value(it.key()) == it.value(), qPrintable(it.key() + " changed"));
}

void TestDatabase::connectionsAreNamedAndPrivate()
{
    NotesTest::TemporaryDataDir data;
    QString firstName;
    {
        Database first;
        Database second;
        QVERIFY(first.open(Platform::databasePath()));
        QVERIFY(second.open(Platform::databasePath()));
        firstName = first.db().connectionName();
        QVERIFY(firstName != second.db().connectionName());
        QVERIFY(firstName != QLatin1String(QSqlDatabase::defaultConnection));
        QVERIFY(!QSqlDatabase::contains(QLatin1String(QSqlDatabase::defaultConnection)));
        QVERIFY(QSqlDatabase::contains(firstName));
    }
    QVERIFY(!QSqlDatabase::contains(firstName));
}

// The lists read straight from the SQLite library beneath Qt's driver; on Debian that is the
// library the program is linked with, so the fast reads must be on.
void TestDatabase::nativeReadsShareTheDriversLibrary()
{
    NotesTest::TemporaryDataDir data;
    Database database;
    QVERIFY(!database.nativeHandle());
    QVERIFY(database.open(Platform::databasePath()));
    QVERIFY(database.nativeHandle());
    database.setNativeReads(false);
    QVERIFY(!database.nativeHandle());
    database.setNativeReads(true);
    QVERIFY(database.nativeHandle());
}

void TestDatabase::foreignKeysAreEnforced_data()
{
    QTest::addColumn<QString>("sql");
    QTest::newRow("snapshot") << "INSERT INTO note_snapshots VALUES ('s', 'nobody', 1, '', 'x')";
    QTest::newRow("attachment")
        << "INSERT INTO attachments VALUES ('a', 'nobody', 'f', 'text/plain', 1, 'x', 'pending')";
    QTest::newRow("to-do setting") << "INSERT INTO note_task_settings VALUES ('nobody', 0)";
    QTest::newRow("task") << "INSERT INTO tasks (id, note_id, text, source, line_index, "
                             "char_offset, extracted_at, note_updated_at) "
                             "VALUES ('t', 'nobody', 'x', 'x', 0, 0, 'x', 'x')";
}

void TestDatabase::foreignKeysAreEnforced()
{
    QFETCH(QString, sql);
    StorageTest::StorageFixture fixture;
    QVERIFY(fixture.isReady());
    QVERIFY(!fixture.exec(sql));
}

void TestDatabase::notADatabase()
{
    NotesTest::TemporaryDataDir data;
    const QString path = Platform::databasePath();
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(8192, 'x'));
    }
    Database database;
    QTest::ignoreMessage(QtCriticalMsg,
                         QRegularExpression("^Failed to open database: .*not a database"));
    QVERIFY(!database.open(path));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray(8192, 'x'));
}

void TestDatabase::workAfterCommit()
{
    StorageTest::StorageFixture fixture;
    QVERIFY(fixture.isReady());
    Database *database = fixture.database();
    QStringList done;
    const auto note = [&done](const QString &what) {
        return [&done, what] {
            done << what;
        };
    };

    // Outside a transaction at once.
    database->runAfterCommit(note("at once"));
    QCOMPARE(done, QStringList({"at once"}));

    // After the commit, before commit() returns; none for a rollback.
    QVERIFY(database->transaction());
    QVERIFY(database->isInTransaction());
    QVERIFY(!database->transaction());
    database->runAfterCommit(note("committed"));
    QCOMPARE(done.size(), 1);
    QVERIFY(database->commit());
    QCOMPARE(done, QStringList({"at once", "committed"}));
    QVERIFY(!database->commit());

    QVERIFY(database->transaction());
    database->runAfterCommit(note("rolled back"));
    QVERIFY(database->rollback());
    QVERIFY(!database->isInTransaction());
    QVERIFY(database->transaction());
    QVERIFY(database->commit());
    QCoreApplication::processEvents();
    QCOMPARE(done, QStringList({"at once", "committed"}));

    // A transaction begun on the connection: the work runs once it committed, on the next
    // turn of the event loop.
    QSqlDatabase db = database->db();
    QVERIFY(db.transaction());
    QVERIFY(database->isInTransaction());
    QVERIFY(!database->transaction());
    database->runAfterCommit(note("connection committed"));
    QVERIFY(fixture.exec("INSERT INTO preferences (key, value) VALUES ('k', 'v')"));
    QVERIFY(db.commit());
    QTRY_COMPARE(done, QStringList({"at once", "committed", "connection committed"}));
    QVERIFY(db.transaction());
    database->runAfterCommit(note("connection rolled back"));
    QVERIFY(db.rollback());
    QCoreApplication::processEvents();
    QCOMPARE(done.size(), 3);
}

void TestDatabase::transactionWaitsForAnotherWriter()
{
    // Another connection writes for a moment. A batch that reads, then writes, waits for it
    // as long as the busy time-out allows, instead of failing at its first write.
    StorageTest::StorageFixture fixture;
    QVERIFY(fixture.isReady());
    Database *database = fixture.database();
    QVERIFY(database->setBusyTimeout(5000));
    QSemaphore held;
    QThread *other = QThread::create([&held] {
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"),
                                                        QStringLiteral("other-writer"));
            db.setDatabaseName(Platform::databasePath());
            QSqlQuery query(db);
            const bool locked = db.open() && query.exec(QStringLiteral("BEGIN IMMEDIATE"));
            held.release();
            if (locked) {
                QThread::msleep(300);
                query.exec(QStringLiteral("ROLLBACK"));
            }
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("other-writer"));
    });
    other->start();
    QVERIFY(held.tryAcquire(1, 10000));

    QVERIFY(database->transaction());
    // The wait is known to the long writers, which pause for such a one.
    QVERIFY(WriteTurns::lockWaitedForWithin(5000));
    QSqlQuery read(database->db());
    QVERIFY(read.exec(QStringLiteral("SELECT COUNT(*) FROM preferences")) && read.next());
    read.finish();
    QVERIFY2(fixture.exec("INSERT INTO preferences (key, value) VALUES ('k', 'v')"),
             qPrintable(database->db().lastError().text()));
    QVERIFY(database->commit());
    QVERIFY(other->wait(10000));
    delete other;
}

namespace {

/// The flags of the mappings of `file` in this process ("rr": read at random), one list each.
QList<QList<QByteArray>> mappingFlags(const QString &file)
{
    QFile maps(QStringLiteral("/proc/self/smaps"));
    if (!maps.open(QIODevice::ReadOnly))
        return {};
    const QByteArray path = QFile::encodeName(QFileInfo(file).canonicalFilePath());
    // A mapping's first line names its range and file; its flags follow it.
    const QRegularExpression mapping(QStringLiteral("^[0-9a-f]+-[0-9a-f]+ "));
    bool ofTheFile = false;
    QList<QList<QByteArray>> flags;
    for (const QByteArray &line : maps.readAll().split('\n')) {
        if (mapping.match(QString::fromLatin1(line)).hasMatch())
            ofTheFile = line.endsWith(path);
        else if (ofTheFile && line.startsWith("VmFlags:"))
            flags.append(line.split(' '));
    }
    return flags;
}

} // namespace

// While asked for, the kernel reads nothing ahead around a page of the mapped file: on a disk
// that reads megabytes ahead, the first screen of a large store would read most of the file.
// Mapped again afterwards, the file is read ahead as usual.
void TestDatabase::fileIsMappedForRandomReadsWhileAskedFor()
{
    Database::setReadsAtRandom(true);
    StorageTest::StorageFixture fixture;
    QVERIFY(fixture.isReady());
    // Read from the file itself, not from the log beside it.
    const auto countNotes = [&fixture] {
        QSqlQuery read(fixture.database()->db());
        return read.exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)")) &&
               read.exec(QStringLiteral("SELECT COUNT(*) FROM notes")) && read.next();
    };
    QVERIFY(countNotes());
    QList<QList<QByteArray>> flags = mappingFlags(Platform::databasePath());
    QVERIFY(!flags.isEmpty());
    for (const QList<QByteArray> &mapping : std::as_const(flags))
        QVERIFY2(mapping.contains("rr"), mapping.join(' ').constData());

    Database::setReadsAtRandom(false);
    QVERIFY(fixture.database()->mapFileAgain());
    QVERIFY(countNotes());
    flags = mappingFlags(Platform::databasePath());
    QVERIFY(!flags.isEmpty());
    for (const QList<QByteArray> &mapping : std::as_const(flags))
        QVERIFY2(!mapping.contains("rr"), mapping.join(' ').constData());
}

void TestDatabase::commitsLeaveTheDiskToTheFlusher_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("transaction") << QStringLiteral("transaction");
    QTest::newRow("savepoint") << QStringLiteral("savepoint");
    QTest::newRow("single statement") << QStringLiteral("statement");
}

// A commit does not wait for the disk; the flusher brings the log there right after it.
void TestDatabase::commitsLeaveTheDiskToTheFlusher()
{
    QFETCH(QString, how);
    StorageTest::StorageFixture fixture;
    QVERIFY(fixture.isReady());
    Database &database = *fixture.database();
    FlushRecorder recorder(true);
    recorder.flushed();

    QCOMPARE(synchronousLevel(database), 1); // NORMAL
    QVERIFY(!database.commitsWaitForDisk());
    QVERIFY(writeOnce(database, how));
    const QStringList flushed = recorder.flushed();
    QCOMPARE(flushed.size(), 1);
    QCOMPARE(QFileInfo(flushed.first()).canonicalFilePath(),
             QFileInfo(Platform::databasePath()).canonicalFilePath());
    // A commit that wrote nothing has no log to flush.
    QVERIFY(database.transaction());
    QVERIFY(database.commit());
    QVERIFY(recorder.flushed().isEmpty());
}

// A disk that failed a flush fails the next write where its caller sees it.
void TestDatabase::aFailedFlushMakesCommitsWaitForTheDisk()
{
    StorageTest::StorageFixture fixture;
    QVERIFY(fixture.isReady());
    Database &database = *fixture.database();
    {
        FlushRecorder failing(false);
        QVERIFY(writeOnce(database, QStringLiteral("transaction")));
        QVERIFY(!failing.flushed().isEmpty());
        QVERIFY(LogFlusher::failed());

        // The next write transaction commits with SQLite's own wait for the disk, and asks
        // the flusher for nothing more; so does a connection opened from now on.
        QVERIFY(writeOnce(database, QStringLiteral("savepoint")));
        QVERIFY(database.commitsWaitForDisk());
        QCOMPARE(synchronousLevel(database), 2); // FULL
        QVERIFY(failing.flushed().isEmpty());
        Database second;
        QVERIFY(second.open(Platform::databasePath()));
        QVERIFY(second.commitsWaitForDisk());
        QCOMPARE(synchronousLevel(second), 2);
    }
    QVERIFY(!LogFlusher::failed());
}

// Where write-ahead logging cannot be used, the store keeps the rollback journal: it opens
// and says so, and every commit waits for the disk itself, as that journal needs to keep the
// store whole through a power cut. Nothing is left to the log flusher, which has no log.
void TestDatabase::storeWithoutWriteAheadLogWaitsForTheDisk()
{
    NotesTest::TemporaryDataDir data;
    const NoSharedMemory layer;
    QVERIFY(layer.isActive());
    LogCapture log;
    FlushRecorder recorder(true);
    Database database;
    QVERIFY(database.open(Platform::databasePath()));
    QVERIFY(database.runMigrations());

    QSqlQuery mode(database.db());
    QVERIFY(mode.exec(QStringLiteral("PRAGMA journal_mode")) && mode.next());
    QCOMPARE(mode.value(0).toString(), QStringLiteral("delete"));
    mode.finish();
    QVERIFY2(log.contains("Database cannot use write-ahead logging here (journal mode delete): "
                          "every commit waits for the disk"),
             qPrintable(log.messages().join(QLatin1Char('\n'))));
    QCOMPARE(synchronousLevel(database), 2); // FULL
    QVERIFY(database.commitsWaitForDisk());
    recorder.flushed();
    for (const QString &how :
         {QStringLiteral("transaction"), QStringLiteral("savepoint"), QStringLiteral("statement")})
        QVERIFY(writeOnce(database, how));
    QVERIFY(recorder.flushed().isEmpty());
    QVERIFY(!QFileInfo::exists(Platform::databasePath() + QStringLiteral("-wal")));
}

void TestDatabase::flushLog_data()
{
    QTest::addColumn<QString>("store");
    QTest::addColumn<bool>("flushed");
    QTest::addColumn<QString>("logged");
    QTest::newRow("a store with a log") << QStringLiteral("open") << true << QString();
    QTest::newRow("a store without one: merged and removed")
        << QStringLiteral("closed") << true << QString();
    QTest::newRow("a log beside a file that is no store")
        << QStringLiteral("not a store") << false << QStringLiteral("could not be written");
}

void TestDatabase::flushLog()
{
    QFETCH(QString, store);
    QFETCH(bool, flushed);
    QFETCH(QString, logged);
    NotesTest::TemporaryDataDir data;
    const QString path = Platform::databasePath();
    auto database = std::make_unique<Database>();
    if (store == QLatin1String("not a store")) {
        database.reset();
        for (const QString &name : {path, path + "-wal"}) {
            QFile file(name);
            QVERIFY(file.open(QIODevice::WriteOnly));
            QCOMPARE(file.write(QByteArray(4096, 'x')), 4096);
        }
    } else {
        QVERIFY(database->open(path));
        QVERIFY(database->runMigrations());
        QVERIFY(writeOnce(*database, QStringLiteral("transaction")));
        if (store == QLatin1String("closed"))
            database.reset();
        QCOMPARE(QFileInfo::exists(path + "-wal"), store == QLatin1String("open"));
    }

    LogCapture capture;
    QCOMPARE(LogFlusher::flushLog(QFile::encodeName(path)), flushed);
    QCOMPARE(logged.isEmpty() || capture.contains(logged), true);
    if (database) {
        // The store is as it was, still written to by its connection.
        QVERIFY(writeOnce(*database, QStringLiteral("statement")));
        QVERIFY(database->runMigrations());
    }
}

QTEST_GUILESS_MAIN(TestDatabase)
#include "tst_database.moc"

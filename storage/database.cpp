// SPDX-License-Identifier: MIT
#include "storage/database.h"

#include "storage/bodytext.h"
#include "storage/sqlsavepoint.h"
#include "storage/storagelog.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QTimer>
#include <QUuid>

#include <sqlite3.h>

#include <algorithm>
#include <iterator>
#include <utility>
#include <vector>

namespace {

constexpr qint64 MemoryMapBytes = qint64(2) * 1024 * 1024 * 1024 - 65536;

struct Step
{
    const char *label;
    QString sql;
};

// The columns of `notes`; %1 is the table name, since migration 2 builds a copy first.
const char NotesTableSql[] = R"(CREATE TABLE %1 (
    id TEXT PRIMARY KEY,
    notebook_id TEXT NOT NULL DEFAULT '',
    body TEXT NOT NULL DEFAULT '',
    created_at TEXT NOT NULL,
    updated_at TEXT NOT NULL,
    modified_at TEXT NOT NULL,
    deleted_at TEXT,
    version INTEGER NOT NULL DEFAULT 1,
    op_version INTEGER NOT NULL DEFAULT 0,
    sync_status TEXT NOT NULL DEFAULT 'pending',
    is_sample INTEGER NOT NULL DEFAULT 0,
    owner_id TEXT,
    is_shared INTEGER NOT NULL DEFAULT 0,
    permission TEXT
))";

const char NotesColumns[] = "id, notebook_id, body, created_at, updated_at, modified_at, "
                            "deleted_at, version, op_version, sync_status, is_sample, owner_id, "
                            "is_shared, permission";

const std::vector<std::pair<const char *, const char *>> NotesIndexes = {
    {"idx notebook_id", "CREATE INDEX IF NOT EXISTS idx_notes_notebook_id ON notes(notebook_id)"},
    {"idx updated_at", "CREATE INDEX IF NOT EXISTS idx_notes_updated_at ON notes(updated_at)"},
    {"idx modified_at", "CREATE INDEX IF NOT EXISTS idx_notes_modified_at ON notes(modified_at)"},
    {"idx deleted_at", "CREATE INDEX IF NOT EXISTS idx_notes_deleted_at ON notes(deleted_at)"},
    {"idx sync_status", "CREATE INDEX IF NOT EXISTS idx_notes_sync_status ON notes(sync_status)"},
};

// Before migration 3 the full-text index read the raw JSON of `notes.body` through
// these triggers.
const std::vector<std::pair<const char *, const char *>> JsonIndexTriggers = {
    {"trigger ai", R"(CREATE TRIGGER IF NOT EXISTS notes_ai AFTER INSERT ON notes BEGIN
    INSERT INTO notes_fts(rowid, body) VALUES (new.rowid, new.body);
END)"},
    {"trigger ad", R"(CREATE TRIGGER IF NOT EXISTS notes_ad AFTER DELETE ON notes BEGIN
    INSERT INTO notes_fts(notes_fts, rowid, body) VALUES ('delete', old.rowid, old.body);
END)"},
    {"trigger au", R"(CREATE TRIGGER IF NOT EXISTS notes_au AFTER UPDATE ON notes BEGIN
    INSERT INTO notes_fts(notes_fts, rowid, body) VALUES ('delete', old.rowid, old.body);
    INSERT INTO notes_fts(rowid, body) VALUES (new.rowid, new.body);
END)"},
};

const char *const SchemaStatements[] = {
    R"(CREATE TABLE IF NOT EXISTS notebooks (
    id TEXT PRIMARY KEY,
    name TEXT NOT NULL,
    is_default INTEGER NOT NULL DEFAULT 0,
    is_shared INTEGER NOT NULL DEFAULT 0,
    owner_id TEXT,
    created_at TEXT NOT NULL,
    updated_at TEXT NOT NULL,
    deleted_at TEXT,
    version INTEGER NOT NULL DEFAULT 1,
    sync_status TEXT NOT NULL DEFAULT 'pending'
))",
    "CREATE INDEX IF NOT EXISTS idx_notebooks_deleted_at ON notebooks(deleted_at)",
    "CREATE INDEX IF NOT EXISTS idx_notebooks_sync_status ON notebooks(sync_status)",
    nullptr, // `notes`, its indexes, the full-text index and its triggers go here
    R"(CREATE TABLE IF NOT EXISTS note_operations (
    id TEXT PRIMARY KEY,
    note_id TEXT NOT NULL REFERENCES notes(id),
    base_version INTEGER NOT NULL,
    result_version INTEGER NOT NULL,
    operation TEXT NOT NULL,
    created_at TEXT NOT NULL,
    synced INTEGER NOT NULL DEFAULT 0
))",
    "CREATE INDEX IF NOT EXISTS idx_note_operations_version "
    "ON note_operations(note_id, result_version)",
    "CREATE INDEX IF NOT EXISTS idx_note_operations_synced ON note_operations(synced)",
    R"(CREATE TABLE IF NOT EXISTS note_snapshots (
    id TEXT PRIMARY KEY,
    note_id TEXT NOT NULL REFERENCES notes(id),
    version INTEGER NOT NULL,
    body TEXT NOT NULL,
    created_at TEXT NOT NULL,
    UNIQUE(note_id, version)
))",
    "CREATE INDEX IF NOT EXISTS idx_note_snapshots_version "
    "ON note_snapshots(note_id, version DESC)",
    R"(CREATE TABLE IF NOT EXISTS attachments (
    id TEXT PRIMARY KEY,
    note_id TEXT NOT NULL REFERENCES notes(id),
    filename TEXT NOT NULL,
    mime_type TEXT NOT NULL,
    size_bytes INTEGER NOT NULL,
    created_at TEXT NOT NULL,
    sync_status TEXT NOT NULL DEFAULT 'pending'
))",
    "CREATE INDEX IF NOT EXISTS idx_attachments_note_id ON attachments(note_id)",
    R"(CREATE TABLE IF NOT EXISTS sync_queue (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    entity_type TEXT NOT NULL,
    entity_id TEXT NOT NULL,
    action TEXT NOT NULL,
    payload TEXT,
    created_at TEXT NOT NULL,
    attempts INTEGER NOT NULL DEFAULT 0
))",
    "CREATE INDEX IF NOT EXISTS idx_sync_queue_entity ON sync_queue(entity_type, entity_id)",
    R"(CREATE TABLE IF NOT EXISTS tasks (
    id TEXT PRIMARY KEY,
    note_id TEXT NOT NULL REFERENCES notes(id),
    text TEXT NOT NULL,
    is_completed INTEGER NOT NULL DEFAULT 0,
    source TEXT NOT NULL,
    line_index INTEGER NOT NULL,
    char_offset INTEGER NOT NULL,
    due_date TEXT,
    due_date_phrase TEXT,
    extracted_at TEXT NOT NULL,
    note_updated_at TEXT NOT NULL
))",
    "CREATE INDEX IF NOT EXISTS idx_tasks_note_id ON tasks(note_id)",
    "CREATE INDEX IF NOT EXISTS idx_tasks_completed ON tasks(is_completed)",
    "CREATE INDEX IF NOT EXISTS idx_tasks_due_date ON tasks(due_date)",
    R"(CREATE TABLE IF NOT EXISTS note_task_settings (
    note_id TEXT PRIMARY KEY REFERENCES notes(id),
    include_in_todos INTEGER NOT NULL DEFAULT 1
))",
    R"(CREATE TABLE IF NOT EXISTS preferences (
    key TEXT PRIMARY KEY,
    value TEXT
))",
};

// From migration 3 on, search and the lists read what the user sees rather than the JSON
// of a body. `notes_fts` keeps its own copy of each note's plain text (BodyText; from
// migration 4 on its search text, which adds the text in tables), and
// `note_summaries` the title and preview made from it, both keyed by the row id of
// `notes` and written by NoteRepository with each body. The triggers drop both as soon as
// a body changes or a note goes, whoever writes: an entry never describes a body that is
// not there. The prefix indexes answer the one- and two-letter prefix queries of
// search-as-you-type without walking every term of the index.
const std::vector<std::pair<const char *, const char *>> PlainTextIndex = {
    {"create fts", "CREATE VIRTUAL TABLE notes_fts USING fts5(body, prefix='1 2')"},
    {"create summaries", R"(CREATE TABLE note_summaries (
    note_rowid INTEGER PRIMARY KEY,
    title TEXT NOT NULL,
    preview TEXT NOT NULL
))"},
    {"trigger ad", R"(CREATE TRIGGER notes_ad AFTER DELETE ON notes BEGIN
    DELETE FROM notes_fts WHERE rowid = old.rowid;
    DELETE FROM note_summaries WHERE note_rowid = old.rowid;
END)"},
    {"trigger au", R"(CREATE TRIGGER notes_au AFTER UPDATE OF body ON notes
WHEN old.body IS NOT new.body BEGIN
    DELETE FROM notes_fts WHERE rowid = old.rowid;
    DELETE FROM note_summaries WHERE note_rowid = old.rowid;
END)"},
    // The lists: notes outside the trash in update order, overall and per notebook; the
    // notebook counts read the second without visiting the notes.
    {"idx list", "CREATE INDEX IF NOT EXISTS idx_notes_list ON notes(deleted_at, updated_at)"},
    {"idx notebook list", "CREATE INDEX IF NOT EXISTS idx_notes_notebook_list "
                          "ON notes(notebook_id, deleted_at, updated_at)"},
};

// From migration 5 on, the prefix indexes answer three-letter prefixes too: a word being
// typed, or a short word typed whole, is a prefix query that would otherwise gather the
// matches of every word it begins, in every statement that reads a part of the index.
const char ThreeLetterPrefixIndex[] =
    "CREATE VIRTUAL TABLE notes_fts USING fts5(body, prefix='1 2 3')";

// From migration 4 on, the lists of summaries (NoteRepository::summaries() and its kin)
// read every column they show of a note from these indexes, without visiting the note's
// row, which is mostly body; their order is the lists', latest first. They take over from
// idx_notes_list and idx_notes_notebook_list, which the notebook counts read as well.
const std::vector<std::pair<const char *, const char *>> SummaryListIndexes = {
    {"drop idx list", "DROP INDEX IF EXISTS idx_notes_list"},
    {"drop idx notebook list", "DROP INDEX IF EXISTS idx_notes_notebook_list"},
    {"idx summary list", "CREATE INDEX IF NOT EXISTS idx_notes_summary_list ON notes("
                         "deleted_at, updated_at DESC, id, notebook_id, is_shared, sync_status)"},
    {"idx notebook summary list",
     "CREATE INDEX IF NOT EXISTS idx_notes_notebook_summary_list ON notes("
     "notebook_id, deleted_at, updated_at DESC, id, is_shared, sync_status)"},
};

} // namespace

Database::Database(QObject *parent)
    : QObject(parent), m_connectionName(QUuid::createUuid().toString(QUuid::WithoutBraces))
{}

Database::~Database()
{
    // Files of purges that did commit are not left behind.
    runCommittedWork();
    setCommitHooks(false);
    if (m_db.isOpen())
        m_db.close();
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
    // The count can be switched off only before the library is first used: by the first open.
    static const int noMemoryCount = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
    Q_UNUSED(noMemoryCount)

    if (!m_db.isValid())
        m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connectionName);
    setCommitHooks(false);
    m_native = nullptr;
    if (m_db.isOpen())
        m_db.close();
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
    pragma.exec(QStringLiteral("PRAGMA journal_mode=WAL"));
    pragma.exec(QStringLiteral("PRAGMA foreign_keys=ON"));
    // Reading pages straight from the mapped file instead of copying each through the page
    // cache makes the lists and searches of large stores several times quicker.
    pragma.exec(QStringLiteral("PRAGMA mmap_size=%1").arg(MemoryMapBytes));
    m_isUtf8 = !pragma.exec(QStringLiteral("PRAGMA encoding")) || !pragma.next() ||
               pragma.value(0).toString() == QLatin1String("UTF-8");
    pragma.finish();

    m_native = sameLibraryHandle();

    QString errorText;
    if (!hasFullTextSearch(&errorText)) {
        qCCritical(lcStorage).noquote() << "Failed to open database:" << errorText;
        m_native = nullptr;
        m_db.close();
        return false;
    }
    setCommitHooks(true);

    qCInfo(lcStorage).noquote() << "Database opened:" << path;
    return true;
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
    // As a statement, so that it works whichever SQLite library Qt's driver runs on.
    QSqlQuery pragma(m_db);
    return pragma.exec(QStringLiteral("PRAGMA busy_timeout=%1").arg(milliseconds));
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

bool Database::transaction()
{
    if (isInTransaction() || !m_db.transaction())
        return false;
    m_inOwnTransaction = true;
    return true;
}

bool Database::commit()
{
    if (!m_inOwnTransaction)
        return false;
    if (!m_db.commit()) {
        // A commit that SQLite undid itself (a full disk, say) ends the transaction, and
        // onRollback() dropped its work; otherwise the caller rolls back.
        if (m_native && sqlite3_get_autocommit(m_native))
            m_inOwnTransaction = false;
        return false;
    }
    m_inOwnTransaction = false;
    // With the hooks set, onCommit() has moved the work already.
    std::move(m_workAfterCommit.begin(), m_workAfterCommit.end(),
              std::back_inserter(m_committedWork));
    m_workAfterCommit.clear();
    runCommittedWork();
    return true;
}

bool Database::rollback()
{
    if (!m_inOwnTransaction)
        return false;
    const bool rolledBack = m_db.rollback();
    m_inOwnTransaction = false;
    m_workAfterCommit.clear();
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

void Database::runCommittedWork()
{
    m_committedWorkScheduled = false;
    if (isInTransaction())
        return; // the end of that one brings it back here
    std::vector<std::function<void()>> work;
    work.swap(m_committedWork);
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
}

int Database::onCommit(void *database)
{
    auto *self = static_cast<Database *>(database);
    if (!self->m_workAfterCommit.empty()) {
        std::move(self->m_workAfterCommit.begin(), self->m_workAfterCommit.end(),
                  std::back_inserter(self->m_committedWork));
        self->m_workAfterCommit.clear();
        if (!self->m_committedWorkScheduled) {
            self->m_committedWorkScheduled = true;
            QTimer::singleShot(0, self, [self] { self->runCommittedWork(); });
        }
    }
    return 0; // go on with the commit
}

void Database::onRollback(void *database)
{
    static_cast<Database *>(database)->m_workAfterCommit.clear();
}

bool Database::ensureSchemaVersion()
{
    QSqlQuery query(m_db);
    return query.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS schema_version ("
                                     "  version INTEGER NOT NULL DEFAULT 0)"));
}

int Database::currentVersion()
{
    QSqlQuery query(m_db);
    if (!query.exec(QStringLiteral("SELECT version FROM schema_version LIMIT 1")))
        return -1;
    if (query.next())
        return query.value(0).toInt();
    query.finish();
    query.exec(QStringLiteral("INSERT INTO schema_version (version) VALUES (0)"));
    return 0;
}

bool Database::setVersion(int version)
{
    QSqlQuery query(m_db);
    query.prepare(QStringLiteral("UPDATE schema_version SET version = ?"));
    query.addBindValue(version);
    return query.exec();
}

bool Database::runMigrations()
{
    if (!ensureSchemaVersion()) {
        qCCritical(lcStorage) << "Failed to create schema_version table";
        return false;
    }
    const int version = currentVersion();
    if (version < 0)
        return false;
    // Made by a newer program: its tables may mean what this one does not know, and any
    // write of ours could spoil them. Left exactly as it is.
    if (version > SchemaVersion) {
        qCCritical(lcStorage).noquote()
            << "Database schema version" << version << "is newer than this program's"
            << SchemaVersion << "- the database is left unchanged";
        emit migrationError(version, QStringLiteral("Database made by a newer version"));
        return false;
    }

    struct Migration
    {
        int version;
        const char *logText;
        bool (Database::*run)();
        const char *failure;
        bool withoutForeignKeys; ///< rebuilds a table that other tables refer to
    };
    const Migration migrations[] = {
        {1, "Running migration 1: initial schema", &Database::createSchema,
         "Failed to create initial schema", false},
        {2, "Running migration 2: drop default notebook + FK on notes.notebook_id",
         &Database::migrateToV2_DropNotebookFk, "Failed to drop notebook FK", true},
        {3, "Running migration 3: full-text index of the plain text of note bodies",
         &Database::migrateToV3_IndexPlainText, "Failed to index the plain text of note bodies",
         false},
        {4, "Running migration 4: full-text index of the text in tables, index of the note lists",
         &Database::migrateToV4_IndexTableText, "Failed to index the text in tables", false},
        {5, "Running migration 5: index of three-letter prefixes in the full-text index",
         &Database::migrateToV5_IndexThreeLetterPrefixes, "Failed to index three-letter prefixes",
         false},
    };
    for (const Migration &migration : migrations) {
        if (version >= migration.version)
            continue;
        qCInfo(lcStorage) << migration.logText;

        // The migration and the version it reaches are one transaction: a process killed
        // half-way leaves the database as it was before, and the migration runs again on
        // the next start. (Each migration's own unit of work joins this transaction.)
        // Foreign keys can only be switched off outside a transaction.
        QSqlQuery pragma(m_db);
        if (migration.withoutForeignKeys)
            pragma.exec(QStringLiteral("PRAGMA foreign_keys=OFF"));
        const auto restoreForeignKeys = [&] {
            if (migration.withoutForeignKeys)
                pragma.exec(QStringLiteral("PRAGMA foreign_keys=ON"));
        };
        if (!m_db.transaction()) {
            qCCritical(lcStorage).noquote() << "Migration" << migration.version
                                            << "could not begin:" << m_db.lastError().text();
            restoreForeignKeys();
            emit migrationError(migration.version, QString::fromLatin1(migration.failure));
            return false;
        }
        if (!(this->*migration.run)()) {
            m_db.rollback();
            restoreForeignKeys();
            emit migrationError(migration.version, QString::fromLatin1(migration.failure));
            return false;
        }
        if (!setVersion(migration.version)) {
            qCCritical(lcStorage).noquote()
                << "Migration" << migration.version << "could not store its version";
            m_db.rollback();
            restoreForeignKeys();
            return false;
        }
        if (!m_db.commit()) {
            qCCritical(lcStorage).noquote()
                << "Migration" << migration.version << "commit failed:" << m_db.lastError().text();
            m_db.rollback();
            restoreForeignKeys();
            emit migrationError(migration.version, QString::fromLatin1(migration.failure));
            return false;
        }
        restoreForeignKeys();
    }

    qCInfo(lcStorage) << "Database at version" << SchemaVersion;
    return true;
}

bool Database::createSchema()
{
    SqlSavepoint unit(m_db, QStringLiteral("migration_1"));
    if (!unit.isActive())
        return false;

    std::vector<QString> statements;
    for (const char *statement : SchemaStatements) {
        if (statement) {
            statements.push_back(QString::fromLatin1(statement));
            continue;
        }
        statements.push_back(
            QString::fromLatin1(NotesTableSql).arg(QStringLiteral("IF NOT EXISTS notes")));
        for (const auto &index : NotesIndexes)
            statements.push_back(QString::fromLatin1(index.second));
        statements.push_back(QStringLiteral("CREATE VIRTUAL TABLE IF NOT EXISTS notes_fts USING "
                                            "fts5(body, content='notes', content_rowid='rowid')"));
        for (const auto &trigger : JsonIndexTriggers)
            statements.push_back(QString::fromLatin1(trigger.second));
    }

    QSqlQuery query(m_db);
    for (const QString &statement : statements) {
        if (!query.exec(statement)) {
            qCCritical(lcStorage).noquote()
                << "Schema creation failed:" << query.lastError().text();
            return false;
        }
    }
    if (!unit.release()) {
        qCCritical(lcStorage).noquote() << "Schema creation failed:" << unit.lastError().text();
        return false;
    }
    return true;
}

bool Database::migrateToV2_DropNotebookFk()
{
    // Inside runMigrations' transaction the two pragmas change nothing: it switches the
    // foreign keys off around it.
    QSqlQuery query(m_db);
    query.exec(QStringLiteral("PRAGMA foreign_keys=OFF"));
    SqlSavepoint unit(m_db, QStringLiteral("migration_2"));
    if (!unit.isActive()) {
        query.exec(QStringLiteral("PRAGMA foreign_keys=ON"));
        return false;
    }

    std::vector<Step> steps;
    steps.push_back({"create notes_new", QString::fromLatin1(NotesTableSql).arg("notes_new")});
    // A notebook id of NULL (older schemas allowed it while the column referred to
    // `notebooks`) means no notebook, like the legacy default notebooks.
    steps.push_back(
        {"copy notes", QStringLiteral("INSERT INTO notes_new (%1) SELECT id, "
                                      "CASE WHEN notebook_id IS NULL OR notebook_id IN "
                                      "(SELECT id FROM notebooks WHERE is_default = 1) "
                                      "THEN '' ELSE notebook_id END, "
                                      "body, created_at, updated_at, modified_at, deleted_at, "
                                      "version, op_version, sync_status, is_sample, owner_id, "
                                      "is_shared, permission FROM notes")
                           .arg(QLatin1String(NotesColumns))});
    steps.push_back({"drop trigger ai", QStringLiteral("DROP TRIGGER IF EXISTS notes_ai")});
    steps.push_back({"drop trigger ad", QStringLiteral("DROP TRIGGER IF EXISTS notes_ad")});
    steps.push_back({"drop trigger au", QStringLiteral("DROP TRIGGER IF EXISTS notes_au")});
    steps.push_back({"drop notes", QStringLiteral("DROP TABLE notes")});
    steps.push_back({"rename notes_new", QStringLiteral("ALTER TABLE notes_new RENAME TO notes")});
    for (const auto &index : NotesIndexes)
        steps.push_back({index.first, QString::fromLatin1(index.second)});
    for (const auto &trigger : JsonIndexTriggers)
        steps.push_back({trigger.first, QString::fromLatin1(trigger.second)});
    steps.push_back(
        {"fts rebuild", QStringLiteral("INSERT INTO notes_fts(notes_fts) VALUES('rebuild')")});
    steps.push_back(
        {"delete default", QStringLiteral("DELETE FROM notebooks WHERE is_default = 1")});

    for (const Step &step : steps) {
        if (!query.exec(step.sql)) {
            qCCritical(lcStorage).noquote()
                << "migrateToV2" << step.label << query.lastError().text();
            query.finish();
            unit.rollback();
            query.exec(QStringLiteral("PRAGMA foreign_keys=ON"));
            return false;
        }
    }
    query.finish();
    const bool committed = unit.release();
    query.exec(QStringLiteral("PRAGMA foreign_keys=ON"));
    return committed;
}

bool Database::migrateToV3_IndexPlainText()
{
    SqlSavepoint unit(m_db, QStringLiteral("migration_3"));
    if (!unit.isActive())
        return false;

    QSqlQuery query(m_db);
    const auto fail = [&](const char *label, const QSqlQuery &failed) {
        qCCritical(lcStorage).noquote() << "migrateToV3" << label << failed.lastError().text();
        query.finish();
        unit.rollback();
        return false;
    };

    std::vector<Step> steps;
    steps.push_back({"drop trigger ai", QStringLiteral("DROP TRIGGER IF EXISTS notes_ai")});
    steps.push_back({"drop trigger ad", QStringLiteral("DROP TRIGGER IF EXISTS notes_ad")});
    steps.push_back({"drop trigger au", QStringLiteral("DROP TRIGGER IF EXISTS notes_au")});
    steps.push_back({"drop fts", QStringLiteral("DROP TABLE IF EXISTS notes_fts")});
    // Left by an earlier run whose version was never stored: built again from the notes.
    steps.push_back({"drop summaries", QStringLiteral("DROP TABLE IF EXISTS note_summaries")});
    for (const auto &statement : PlainTextIndex)
        steps.push_back({statement.first, QString::fromLatin1(statement.second)});
    for (const Step &step : steps) {
        if (!query.exec(step.sql))
            return fail(step.label, query);
    }

    // Index every note again, in the trash too, from the plain text of its body.
    QSqlQuery text(m_db);
    QSqlQuery summary(m_db);
    if (!text.prepare(QStringLiteral("INSERT INTO notes_fts(rowid, body) VALUES (?, ?)")))
        return fail("fill fts", text);
    if (!summary.prepare(QStringLiteral("INSERT INTO note_summaries (note_rowid, title, preview) "
                                        "VALUES (?, ?, ?)")))
        return fail("fill summaries", summary);
    query.setForwardOnly(true);
    if (!query.exec(QStringLiteral("SELECT rowid, body FROM notes")))
        return fail("fill fts", query);
    while (query.next()) {
        const BodyText::Summary views = BodyText::summarize(query.value(1).toString());
        text.bindValue(0, query.value(0));
        text.bindValue(1, views.plainText);
        if (!text.exec())
            return fail("fill fts", text);
        summary.bindValue(0, query.value(0));
        summary.bindValue(1, views.title);
        summary.bindValue(2, views.preview);
        if (!summary.exec())
            return fail("fill summaries", summary);
    }
    if (query.lastError().isValid())
        return fail("fill fts", query);
    query.finish();
    text.finish();
    summary.finish();

    if (!unit.release()) {
        qCCritical(lcStorage).noquote() << "migrateToV3 commit" << unit.lastError().text();
        return false;
    }
    return true;
}

bool Database::migrateToV4_IndexTableText()
{
    SqlSavepoint unit(m_db, QStringLiteral("migration_4"));
    if (!unit.isActive())
        return false;

    QSqlQuery query(m_db);
    const auto fail = [&](const char *label, const QSqlQuery &failed) {
        qCCritical(lcStorage).noquote() << "migrateToV4" << label << failed.lastError().text();
        query.finish();
        unit.rollback();
        return false;
    };

    for (const auto &statement : SummaryListIndexes) {
        if (!query.exec(QString::fromLatin1(statement.second)))
            return fail(statement.first, query);
    }

    // Only a body that may hold a table (BodyText::mayHoldTable(), here in SQL) has other
    // search text than the plain text indexed so far. Notes whose views went missing,
    // because something else wrote their body, are indexed again on the way.
    std::vector<qint64> rowIds;
    query.setForwardOnly(true);
    if (!query.exec(
            QStringLiteral("SELECT notes.rowid FROM notes LEFT JOIN note_summaries "
                           "ON note_summaries.note_rowid = notes.rowid "
                           "WHERE note_summaries.note_rowid IS NULL "
                           "OR instr(notes.body, 'table') > 0 OR instr(notes.body, '\\u') > 0")))
        return fail("find tables", query);
    while (query.next())
        rowIds.push_back(query.value(0).toLongLong());
    if (query.lastError().isValid())
        return fail("find tables", query);
    query.finish();

    QSqlQuery body(m_db);
    QSqlQuery text(m_db);
    QSqlQuery summary(m_db);
    body.setForwardOnly(true);
    if (!body.prepare(QStringLiteral("SELECT body FROM notes WHERE rowid = ?")))
        return fail("read body", body);
    if (!text.prepare(QStringLiteral("INSERT OR REPLACE INTO notes_fts(rowid, body) "
                                     "VALUES (?, ?)")))
        return fail("index text", text);
    if (!summary.prepare(QStringLiteral("INSERT OR REPLACE INTO note_summaries "
                                        "(note_rowid, title, preview) VALUES (?, ?, ?)")))
        return fail("index summary", summary);
    for (const qint64 rowId : rowIds) {
        body.bindValue(0, rowId);
        if (!body.exec())
            return fail("read body", body);
        if (!body.next())
            continue;
        const BodyText::Summary views = BodyText::summarize(body.value(0).toString());
        body.finish();
        text.bindValue(0, rowId);
        text.bindValue(1, views.searchText);
        if (!text.exec())
            return fail("index text", text);
        summary.bindValue(0, rowId);
        summary.bindValue(1, views.title);
        summary.bindValue(2, views.preview);
        if (!summary.exec())
            return fail("index summary", summary);
    }
    body.finish();
    text.finish();
    summary.finish();

    if (!unit.release()) {
        qCCritical(lcStorage).noquote() << "migrateToV4 commit" << unit.lastError().text();
        return false;
    }
    return true;
}

bool Database::migrateToV5_IndexThreeLetterPrefixes()
{
    SqlSavepoint unit(m_db, QStringLiteral("migration_5"));
    if (!unit.isActive())
        return false;

    QSqlQuery query(m_db);
    const auto fail = [&](const char *label, const QSqlQuery &failed) {
        qCCritical(lcStorage).noquote() << "migrateToV5" << label << failed.lastError().text();
        query.finish();
        unit.rollback();
        return false;
    };

    // The index options are fixed when the index is made: a new one takes the text of the
    // old one, which goes. The triggers that name the index are made again after it.
    const std::vector<Step> before = {
        {"drop trigger ad", QStringLiteral("DROP TRIGGER IF EXISTS notes_ad")},
        {"drop trigger au", QStringLiteral("DROP TRIGGER IF EXISTS notes_au")},
        {"drop old fts", QStringLiteral("DROP TABLE IF EXISTS notes_fts_old")},
        {"rename fts", QStringLiteral("ALTER TABLE notes_fts RENAME TO notes_fts_old")},
        {"create fts", QString::fromLatin1(ThreeLetterPrefixIndex)},
    };
    for (const Step &step : before) {
        if (!query.exec(step.sql))
            return fail(step.label, query);
    }

    // Copied in slices of row ids, with the progress after each.
    qint64 first = 0;
    qint64 last = -1;
    if (!query.exec(QStringLiteral("SELECT min(rowid), max(rowid) FROM notes_fts_old")))
        return fail("range", query);
    if (query.next() && !query.isNull(0)) {
        first = query.value(0).toLongLong();
        last = query.value(1).toLongLong();
    }
    query.finish();
    QSqlQuery copy(m_db);
    if (!copy.prepare(QStringLiteral("INSERT INTO notes_fts(rowid, body) SELECT rowid, body "
                                     "FROM notes_fts_old WHERE rowid BETWEEN ? AND ?")))
        return fail("copy", copy);
    constexpr qint64 RowIdsPerSlice = 2000;
    const qint64 slices = last < first ? 0 : (last - first) / RowIdsPerSlice + 1;
    for (qint64 slice = 0; slice < slices; ++slice) {
        copy.bindValue(0, first + slice * RowIdsPerSlice);
        copy.bindValue(1, first + (slice + 1) * RowIdsPerSlice - 1);
        if (!copy.exec())
            return fail("copy", copy);
        emit migrationProgress(5, int(slice + 1), int(slices));
    }
    copy.finish();

    const auto plainTextStep = [](const char *label) {
        for (const auto &step : PlainTextIndex) {
            if (qstrcmp(step.first, label) == 0)
                return Step{label, QString::fromLatin1(step.second)};
        }
        return Step{label, QString()};
    };
    const std::vector<Step> after = {
        {"drop old fts", QStringLiteral("DROP TABLE notes_fts_old")},
        plainTextStep("trigger ad"),
        plainTextStep("trigger au"),
    };
    for (const Step &step : after) {
        if (!query.exec(step.sql))
            return fail(step.label, query);
    }
    query.finish();

    if (!unit.release()) {
        qCCritical(lcStorage).noquote() << "migrateToV5 commit" << unit.lastError().text();
        return false;
    }
    return true;
}

// SPDX-License-Identifier: MIT
// Opening the database, its schema and the four migrations.

#include "database.h"
#include "noterepository.h"
#include "platform.h"
#include "storagefixture.h"
#include "temporarydatadir.h"

#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTest>

using StorageTest::LogCapture;

namespace {

QStringList schemaNames(const QSqlDatabase &db, const QString &type)
{
    QStringList names;
    QSqlQuery query(db);
    query.prepare(QStringLiteral("SELECT name FROM sqlite_master WHERE type = ? "
                                 "AND name NOT LIKE 'sqlite_%' ORDER BY name"));
    query.addBindValue(type);
    query.exec();
    while (query.next())
        names << query.value(0).toString();
    return names;
}

bool run(const QSqlDatabase &db, const QStringList &statements)
{
    QSqlQuery query(db);
    for (const QString &statement : statements) {
        if (!query.exec(statement)) {
            qWarning() << statement << query.lastError().text();
            return false;
        }
    }
    return true;
}

QVariant scalar(const QSqlDatabase &db, const QString &sql)
{
    QSqlQuery query(db);
    if (!query.exec(sql) || !query.next())
        return QVariant();
    return query.value(0);
}

QStringList searchTitles(NoteRepository &notes, const QString &text)
{
    QStringList titles;
    const QList<Note> found = notes.search(text);
    for (const Note &note : found)
        titles << note.title();
    titles.sort();
    return titles;
}

// A database as the first released version left it: `notes` refers to `notebooks`, notes
// live in a default notebook, and the full-text index holds the raw JSON.
const QStringList LegacyVersion1 = {
    "CREATE TABLE schema_version (version INTEGER NOT NULL DEFAULT 0)",
    "INSERT INTO schema_version (version) VALUES (1)",
    "CREATE TABLE notebooks (id TEXT PRIMARY KEY, name TEXT NOT NULL, is_default INTEGER NOT "
    "NULL DEFAULT 0, is_shared INTEGER NOT NULL DEFAULT 0, owner_id TEXT, created_at TEXT NOT "
    "NULL, updated_at TEXT NOT NULL, deleted_at TEXT, version INTEGER NOT NULL DEFAULT 1, "
    "sync_status TEXT NOT NULL DEFAULT 'pending')",
    "CREATE TABLE notes (id TEXT PRIMARY KEY, notebook_id TEXT REFERENCES notebooks(id), body "
    "TEXT NOT NULL DEFAULT '', created_at TEXT NOT NULL, updated_at TEXT NOT NULL, modified_at "
    "TEXT NOT NULL, deleted_at TEXT, version INTEGER NOT NULL DEFAULT 1, op_version INTEGER NOT "
    "NULL DEFAULT 0, sync_status TEXT NOT NULL DEFAULT 'pending', is_sample INTEGER NOT NULL "
    "DEFAULT 0, owner_id TEXT, is_shared INTEGER NOT NULL DEFAULT 0, permission TEXT)",
    "CREATE VIRTUAL TABLE notes_fts USING fts5(body, content='notes', content_rowid='rowid')",
    "CREATE TRIGGER notes_ai AFTER INSERT ON notes BEGIN INSERT INTO notes_fts(rowid, body) "
    "VALUES (new.rowid, new.body); END",
    "CREATE TRIGGER notes_ad AFTER DELETE ON notes BEGIN INSERT INTO notes_fts(notes_fts, rowid, "
    "body) VALUES ('delete', old.rowid, old.body); END",
    "CREATE TRIGGER notes_au AFTER UPDATE ON notes BEGIN INSERT INTO notes_fts(notes_fts, rowid, "
    "body) VALUES ('delete', old.rowid, old.body); INSERT INTO notes_fts(rowid, body) VALUES "
    "(new.rowid, new.body); END",
    "CREATE TABLE note_snapshots (id TEXT PRIMARY KEY, note_id TEXT NOT NULL REFERENCES notes(id),"
    " version INTEGER NOT NULL, body TEXT NOT NULL, created_at TEXT NOT NULL, "
    "UNIQUE(note_id, version))",
    "CREATE TABLE note_task_settings (note_id TEXT PRIMARY KEY REFERENCES notes(id), "
    "include_in_todos INTEGER NOT NULL DEFAULT 1)",
    "CREATE TABLE preferences (key TEXT PRIMARY KEY, value TEXT)",
    "INSERT INTO notebooks VALUES ('nb-default', 'Notes', 1, 0, NULL, '2020-01-01T00:00:00.000Z', "
    "'2020-01-01T00:00:00.000Z', NULL, 1, 'synced')",
    "INSERT INTO notebooks VALUES ('nb-work', 'Work', 0, 0, NULL, '2020-01-01T00:00:00.000Z', "
    "'2020-01-01T00:00:00.000Z', NULL, 3, 'synced')",
    "INSERT INTO notes VALUES ('n-default', 'nb-default', "
    "'[{\"insert\":\"Shopping\\nmilk and bread\\n\"}]', '2020-01-02T00:00:00.000Z', "
    "'2020-01-03T00:00:00.000Z', '2020-01-04T00:00:00.000Z', NULL, 4, 2, 'synced', 1, NULL, 0, "
    "NULL)",
    "INSERT INTO notes VALUES ('n-work', 'nb-work', '[{\"insert\":\"Quarterly review\\n\"}]', "
    "'2020-02-01T00:00:00.000Z', '2020-02-02T00:00:00.000Z', '2020-02-03T00:00:00.000Z', "
    "'2020-02-04T00:00:00.000Z', 7, 0, 'pending', 0, 'owner-1', 1, 'edit')",
    "INSERT INTO notes VALUES ('n-loose', NULL, '[{\"insert\":\"Loose thoughts\\n\"}]', "
    "'2020-03-01T00:00:00.000Z', '2020-03-01T00:00:00.000Z', '2020-03-01T00:00:00.000Z', NULL, 1, "
    "0, 'pending', 0, NULL, 0, NULL)",
    "INSERT INTO note_snapshots VALUES ('s1', 'n-default', 3, '[]', '2020-01-03T00:00:00.000Z')",
};

} // namespace

class TestDatabase : public QObject
{
    Q_OBJECT

private slots:
    void newDatabase();
    void reopenRunsNoMigration();
    void connectionsAreNamedAndPrivate();
    void nativeReadsShareTheDriversLibrary();
    void foreignKeysAreEnforced_data();
    void foreignKeysAreEnforced();
    void legacyDatabaseIsMigrated();
    void plainTextIndexReplacesTheJsonIndex();
    void tableTextIsIndexed();
    void failedMigrationIsRolledBack();
    void notADatabase();
};

void TestDatabase::newDatabase()
{
    NotesTest::TemporaryDataDir data;
    LogCapture log;
    Database database;
    QSignalSpy applied(&database, &Database::migrationApplied);
    QVERIFY(database.open(Platform::databasePath()));
    QVERIFY(database.runMigrations());

    QCOMPARE(database.currentVersion(), 4);
    QCOMPARE(applied.count(), 4);
    QCOMPARE(applied.at(0).at(0).toInt(), 1);
    QCOMPARE(applied.at(0).at(1).toString(), QStringLiteral("initial schema"));
    QCOMPARE(applied.at(1).at(1).toString(), QStringLiteral("drop default notebook + FK"));
    QCOMPARE(applied.at(2).at(0).toInt(), 3);
    QCOMPARE(applied.at(3).at(0).toInt(), 4);

    const QStringList messages = log.messages();
    QVERIFY(messages.contains("Database opened: " + Platform::databasePath()));
    QVERIFY(messages.contains("Running migration 1: initial schema"));
    QVERIFY(
        messages.contains("Running migration 2: drop default notebook + FK on notes.notebook_id"));
    QVERIFY(log.contains("Running migration 3:"));
    QVERIFY(log.contains("Running migration 4:"));
    QCOMPARE(messages.last(), QStringLiteral("Database at version 4"));

    const QSqlDatabase db = database.db();
    QCOMPARE(
        schemaNames(db, "table"),
        QStringList({"attachments", "note_operations", "note_snapshots", "note_summaries",
                     "note_task_settings", "notebooks", "notes", "notes_fts", "notes_fts_config",
                     "notes_fts_content", "notes_fts_data", "notes_fts_docsize", "notes_fts_idx",
                     "preferences", "schema_version", "sync_queue", "tasks"}));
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
    QCOMPARE(schemaNames(db, "trigger"), QStringList({"notes_ad", "notes_au"}));
    QCOMPARE(scalar(db, "SELECT count(*) FROM notes_fts").toInt(), 0);
    QCOMPARE(scalar(db, "PRAGMA journal_mode").toString(), QStringLiteral("wal"));
    QCOMPARE(scalar(db, "PRAGMA foreign_keys").toInt(), 1);
    QCOMPARE(scalar(db, "PRAGMA page_size").toInt(), 16384);

    // The columns of `notes` as every version stores them.
    QCOMPARE(db.record("notes").count(), 14);
    QCOMPARE(db.record("notes").fieldName(1), QStringLiteral("notebook_id"));
    QCOMPARE(db.record("notes").fieldName(13), QStringLiteral("permission"));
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
    QVERIFY(log.messages().contains("Database at version 4"));

    // A version from a newer program runs nothing and is left alone.
    QVERIFY(database.setVersion(9));
    QVERIFY(database.runMigrations());
    QCOMPARE(database.currentVersion(), 9);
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

void TestDatabase::legacyDatabaseIsMigrated()
{
    NotesTest::TemporaryDataDir data;
    const QString path = Platform::databasePath();
    {
        Database legacy;
        QVERIFY(legacy.open(path));
        QVERIFY(run(legacy.db(), LegacyVersion1));
    }

    Database database;
    QSignalSpy errors(&database, &Database::migrationError);
    QVERIFY(database.open(path));
    QVERIFY(database.runMigrations());
    QCOMPARE(errors.count(), 0);
    QCOMPARE(database.currentVersion(), 4);

    const QSqlDatabase db = database.db();
    NoteRepository notes(&database);
    const std::optional<Note> moved = notes.getById("n-default");
    QVERIFY(moved);
    QCOMPARE(moved->notebookId, QString(""));
    QCOMPARE(moved->body, QStringLiteral("[{\"insert\":\"Shopping\\nmilk and bread\\n\"}]"));
    QCOMPARE(moved->version, 4);
    QCOMPARE(moved->opVersion, 2);
    QVERIFY(moved->isSample);
    QCOMPARE(moved->syncStatus, SyncStatus::Synced);
    QCOMPARE(moved->modifiedAt, QDateTime(QDate(2020, 1, 4), QTime(0, 0), Qt::UTC));

    const std::optional<Note> kept = notes.getById("n-work");
    QVERIFY(kept);
    QCOMPARE(kept->notebookId, QStringLiteral("nb-work"));
    QCOMPARE(kept->ownerId, QStringLiteral("owner-1"));
    QCOMPARE(kept->permission, QStringLiteral("edit"));
    QVERIFY(kept->isShared && kept->isDeleted());

    // A note without a notebook stays without one (the column no longer takes NULL).
    QCOMPARE(notes.getById("n-loose")->notebookId, QString(""));

    QCOMPARE(scalar(db, "SELECT count(*) FROM notebooks WHERE is_default = 1").toInt(), 0);
    QCOMPARE(scalar(db, "SELECT count(*) FROM notebooks").toInt(), 1);
    QCOMPARE(scalar(db, "SELECT count(*) FROM note_snapshots WHERE note_id = 'n-default'").toInt(),
             1);
    QVERIFY(!scalar(db, "SELECT sql FROM sqlite_master WHERE name = 'notes'")
                 .toString()
                 .contains("REFERENCES"));
    QCOMPARE(scalar(db, "PRAGMA foreign_keys").toInt(), 1);

    // Found by what the notes say, the trash left out, titles from the plain text.
    QCOMPARE(searchTitles(notes, "milk"), QStringList({"Shopping"}));
    QCOMPARE(searchTitles(notes, "thoughts"), QStringList({"Loose thoughts"}));
    QCOMPARE(searchTitles(notes, "quarterly"), QStringList());
    QCOMPARE(notes.getById("n-work")->title(), QStringLiteral("Quarterly review"));
}

// Databases at version 2 indexed the JSON: a word after a line break inside an insert was
// not found, and the format's own words matched every note. Migration 3 indexes what the
// user sees.
void TestDatabase::plainTextIndexReplacesTheJsonIndex()
{
    NotesTest::TemporaryDataDir data;
    const QString path = Platform::databasePath();
    {
        Database version2;
        QVERIFY(version2.open(path));
        QVERIFY(version2.ensureSchemaVersion());
        QCOMPARE(version2.currentVersion(), 0);
        QVERIFY(version2.createSchema());
        QVERIFY(version2.setVersion(1));
        QVERIFY(version2.migrateToV2_DropNotebookFk());
        QVERIFY(version2.setVersion(2));
        QVERIFY(run(version2.db(),
                    {"INSERT INTO notes (id, body, created_at, updated_at, modified_at) VALUES "
                     "('groceries', '[{\"insert\":\"Groceries\\nmilk\\n\"}]', 'x', 'x', 'x')",
                     "INSERT INTO notes (id, body, created_at, updated_at, modified_at) VALUES "
                     "('bold', '[{\"attributes\":{\"bold\":true},\"insert\":\"Loud\"},"
                     "{\"attributes\":{\"list\":\"bullet\"},\"insert\":\"\\n\"},{\"insert\":"
                     "{\"zentrio-notes-attachment\":\"zentrio-notes://attachment/x\"}}]', "
                     "'x', 'x', 'x')",
                     "INSERT INTO notes (id, body, created_at, updated_at, modified_at) VALUES "
                     "('plain', 'not json at all, insert here', 'x', 'x', 'x')"}));
        // The old index finds the JSON, not the text.
        QCOMPARE(
            scalar(version2.db(), "SELECT count(*) FROM notes_fts WHERE notes_fts MATCH 'insert'")
                .toInt(),
            3);
    }

    Database database;
    QVERIFY(database.open(path));
    QVERIFY(database.runMigrations());
    QCOMPARE(database.currentVersion(), 4);
    NoteRepository notes(&database);
    QCOMPARE(searchTitles(notes, "milk"), QStringList({"Groceries"}));
    QCOMPARE(searchTitles(notes, "insert"), QStringList({"not json at all, insert here"}));
    QCOMPARE(searchTitles(notes, "bold"), QStringList());
    QCOMPARE(searchTitles(notes, "bullet"), QStringList());
    QCOMPARE(searchTitles(notes, "attachment"), QStringList());
    QCOMPARE(searchTitles(notes, "loud"), QStringList({"Loud"}));
    QCOMPARE(scalar(database.db(), "SELECT count(*) FROM note_summaries").toInt(), 3);
}

// Databases at version 3 indexed the plain text without the text in tables, which the user
// sees all the same. Migration 4 indexes the notes that hold tables again.
void TestDatabase::tableTextIsIndexed()
{
    NotesTest::TemporaryDataDir data;
    const QString path = Platform::databasePath();
    const QString tableNote = QStringLiteral(
        R"([{"insert":"Budget\n"},{"insert":{"table":"{\"cells\":[[[{\"insert\":\"rent\"}],)"
        R"([{\"insert\":\"utilities\"}]]],\"hasHeader\":true}"}},{"insert":"\n"}])");
    {
        Database version3;
        QVERIFY(version3.open(path));
        QVERIFY(version3.ensureSchemaVersion());
        QCOMPARE(version3.currentVersion(), 0);
        QVERIFY(version3.createSchema());
        QVERIFY(version3.migrateToV2_DropNotebookFk());
        for (const auto &[id, body] :
             {std::pair{QStringLiteral("budget"), tableNote},
              std::pair{QStringLiteral("plain"),
                        QStringLiteral(R"([{"insert":"Rent is due\n"}])")}}) {
            QSqlQuery insert(version3.db());
            QVERIFY(insert.prepare("INSERT INTO notes (id, body, created_at, updated_at, "
                                   "modified_at) VALUES (?, ?, 'x', 'x', 'x')"));
            insert.addBindValue(id);
            insert.addBindValue(body);
            QVERIFY(insert.exec());
        }
        QVERIFY(version3.migrateToV3_IndexPlainText());
        QVERIFY(version3.setVersion(3));
        QCOMPARE(scalar(version3.db(), "SELECT count(*) FROM notes_fts "
                                       "WHERE notes_fts MATCH 'utilities'")
                     .toInt(),
                 0);
    }

    LogCapture log;
    Database database;
    QVERIFY(database.open(path));
    QVERIFY(database.runMigrations());
    QCOMPARE(database.currentVersion(), 4);
    QVERIFY(log.contains("Running migration 4:"));
    NoteRepository notes(&database);
    QCOMPARE(searchTitles(notes, "utilities"), QStringList({"Budget"}));
    QCOMPARE(searchTitles(notes, "rent"), QStringList({"Budget", "Rent is due"}));
    QCOMPARE(searchTitles(notes, "cells"), QStringList());
    QCOMPARE(searchTitles(notes, "hasHeader"), QStringList());
    QCOMPARE(notes.getById("budget")->preview(), QString());
    QCOMPARE(scalar(database.db(), "SELECT count(*) FROM notes_fts").toInt(), 2);
}

void TestDatabase::failedMigrationIsRolledBack()
{
    NotesTest::TemporaryDataDir data;
    const QString path = Platform::databasePath();
    {
        Database legacy;
        QVERIFY(legacy.open(path));
        QVERIFY(run(legacy.db(), LegacyVersion1));
        // Left over from an interrupted attempt, it makes step "create notes_new" fail.
        QVERIFY(run(legacy.db(), {"CREATE TABLE notes_new (x)"}));
    }

    Database database;
    QSignalSpy errors(&database, &Database::migrationError);
    QVERIFY(database.open(path));
    QTest::ignoreMessage(QtCriticalMsg,
                         QRegularExpression("^migrateToV2 create notes_new .*already exists"));
    QVERIFY(!database.runMigrations());
    QCOMPARE(errors.count(), 1);
    QCOMPARE(errors.at(0).at(0).toInt(), 2);
    QCOMPARE(errors.at(0).at(1).toString(), QStringLiteral("Failed to drop notebook FK"));
    QCOMPARE(database.currentVersion(), 1);

    const QSqlDatabase db = database.db();
    QCOMPARE(scalar(db, "SELECT notebook_id FROM notes WHERE id = 'n-default'").toString(),
             QStringLiteral("nb-default"));
    QCOMPARE(scalar(db, "SELECT count(*) FROM notebooks").toInt(), 2);
    QCOMPARE(scalar(db, "PRAGMA foreign_keys").toInt(), 1);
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

QTEST_GUILESS_MAIN(TestDatabase)
#include "tst_database.moc"

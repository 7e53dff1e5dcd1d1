// SPDX-License-Identifier: MIT
#include "tests/storage/migrationfixtures.h"

#include "storage/database.h"
#include "storage/noterepository.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QTest>

namespace StorageTest::Migrations {

// Each statement runs on the same query object in list order, with no transaction around them. A
// failure stops the loop, and the statements before it stay applied. For example, if the third of
// five fails, the first two remain in the database and the last two never run.
bool run(const QSqlDatabase &db, const QStringList &statements)
{
    QSqlQuery query(db);
    for (const QString &statement : statements) {
        if (!query.exec(statement)) {
            // The warning shows both the failing statement and the driver's error text, so a
            // broken fixture can be found from the test log alone.
            qWarning() << statement << query.lastError().text();
            return false;
        }
    }
    return true;
}

// Returns an invalid QVariant both when the statement fails and when it yields no rows. Callers
// that use toInt() therefore read 0 in either case. A count(*) query always returns one row, so
// with counts only a failed statement reads as 0.
QVariant scalar(const QSqlDatabase &db, const QString &sql)
{
    QSqlQuery query(db);
    if (!query.exec(sql) || !query.next())
        return QVariant();
    return query.value(0);
}

// The titles are sorted because the order of search() results is not what these checks compare.
// Sorting lets an expected list be written alphabetically.
QStringList searchTitles(NoteRepository &notes, const QString &text)
{
    QStringList titles;
    const QList<Note> found = notes.search(text);
    for (const Note &note : found)
        titles << note.title();
    titles.sort();
    return titles;
}

// The statements run in order. The three triggers are created before the notes rows are inserted,
// so those inserts also fill notes_fts with the raw JSON bodies through the external-content link
// on rowid. The rows are inserted by position, so every value list must follow its CREATE TABLE
// column order. n-default is in the default notebook and is marked as a sample. n-work has
// deleted_at set, an owner, is_shared 1 and a permission. n-loose has no notebook. The snapshot
// row belongs to n-default at version 3.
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

// Each entry reads "type name on tbl_name: sql", sorted by type and then name, so two databases'
// schemas can be compared as plain lists. SQLite's internal entries are included here. The exec
// result is not checked, so a failed query gives an empty list.
QStringList schemaOf(const QSqlDatabase &db)
{
    QStringList entries;
    QSqlQuery query(db);
    query.exec(QStringLiteral("SELECT type, name, tbl_name, sql FROM sqlite_master "
                              "ORDER BY type, name"));
    while (query.next()) {
        entries << QStringLiteral("%1 %2 on %3: %4")
                       .arg(query.value(0).toString(), query.value(1).toString(),
                            query.value(2).toString(), query.value(3).toString());
    }
    return entries;
}

// The type is bound as a parameter rather than spliced into the SQL. Entries whose names start
// with SQLite's reserved prefix are filtered out, so only the schema that the program creates is
// compared.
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

// Only the columns without defaults are given. The 'x' timestamps are placeholders that nothing
// reads back. In 'budget', the table cells are a JSON string nested inside the Delta insert, so
// "utilities" sits in doubly escaped text. verifySeedNotes still expects a search to find it.
// 'old' has deleted_at set, so it starts in the trash.
const QStringList SeedNotes = {
    "INSERT INTO notes (id, body, created_at, updated_at, modified_at) VALUES ('groceries', "
    "'[{\"insert\":\"Groceries\\nmilk and bread\\n\"}]', 'x', 'x', 'x')",
    "INSERT INTO notes (id, body, created_at, updated_at, modified_at) VALUES ('budget', "
    "'[{\"insert\":\"Budget\\n\"},{\"insert\":{\"table\":\"{\\\"cells\\\":[[[{\\\"insert\\\""
    ":\\\"rent\\\"}],[{\\\"insert\\\":\\\"utilities\\\"}]]],\\\"hasHeader\\\":true}\"}},"
    "{\"insert\":\"\\n\"}]', 'x', 'x', 'x')",
    "INSERT INTO notes (id, body, created_at, updated_at, modified_at, deleted_at) VALUES "
    "('old', '[{\"insert\":\"Old draft\\n\"}]', 'x', 'x', 'x', 'x')",
};

// The Database is local, so it closes when the function returns. Only open() is called, with no
// migrations, which leaves the file exactly at version 1 as the statements wrote it.
// Short-circuiting skips the extra statements when an earlier step fails.
bool writeLegacyVersion1(const QString &path, const QStringList &extra)
{
    Database legacy;
    return legacy.open(path) && run(legacy.db(), LegacyVersion1) && run(legacy.db(), extra);
}

// The order matters: ensureSchemaVersion comes first so that currentVersion can be read. The
// version must then be 0, which means a fresh file, before createSchema lays down the first
// schema.
bool openWithFirstSchema(Database &database, const QString &path)
{
    return database.open(path) && database.ensureSchemaVersion() &&
           database.currentVersion() == 0 && database.createSchema();
}

// All three counts include the trashed 'old' note, so the summaries and the index must keep
// trashed notes too. A search for "insert" must find nothing, which shows that the index holds the
// note text and not the JSON keys. The title of 'old' comes from its first line.
void verifySeedNotes(Database &database)
{
    NoteRepository notes(&database);
    const QSqlDatabase db = database.db();
    QCOMPARE(scalar(db, "SELECT count(*) FROM notes").toInt(), 3);
    QCOMPARE(scalar(db, "SELECT count(*) FROM note_summaries").toInt(), 3);
    QCOMPARE(scalar(db, "SELECT count(*) FROM notes_fts").toInt(), 3);
    QCOMPARE(searchTitles(notes, "milk"), QStringList({"Groceries"}));
    QCOMPARE(searchTitles(notes, "utilities"), QStringList({"Budget"}));
    QCOMPARE(searchTitles(notes, "insert"), QStringList());
    QCOMPARE(notes.getById("old")->title(), QStringLiteral("Old draft"));
}

} // namespace StorageTest::Migrations

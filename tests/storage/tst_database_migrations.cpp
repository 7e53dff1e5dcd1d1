// SPDX-License-Identifier: MIT
// The migrations: a database of each earlier version brought to the current schema,
// its notes kept and found, and a migration that fails or was cut short.

#include "storage/database.h"
#include "storage/noterepository.h"
#include "storage/platform.h"
#include "storage/todolines.h"
#include "storage/todostore.h"
#include "tests/storage/migrationfixtures.h"
#include "tests/storage/storagefixture.h"
#include "tests/support/temporarydatadir.h"

#include <QCoreApplication>
#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTest>

using StorageTest::LogCapture;
using namespace StorageTest::Migrations;

namespace {

/// How far an earlier program got with the migrations before it stopped.
enum class HalfDone {
    FirstSchema,    ///< migration 1 done, version 0
    NotesRebuilt,   ///< migration 2 done, version 1
    PlainTextIndex, ///< migration 3 done, version 2
    SummariesOnly,  ///< of migration 3 only the summaries and their triggers, version 2
    ListIndexes,    ///< migration 4 done, version 3
    PrefixIndex,    ///< migration 5 done, version 4
    SyncedState,    ///< migration 6 done, version 5
};

/// Opens the database at `path` and brings it to the current version, with no migration
/// failing on the way.
void migrateWithoutError(Database &database, const QString &path)
{
    QSignalSpy errors(&database, &Database::migrationError);
    QVERIFY(database.open(path));
    QVERIFY(database.runMigrations());
    QCOMPARE(errors.count(), 0);
    QCOMPARE(database.currentVersion(), Database::SchemaVersion);
}

} // namespace

Q_DECLARE_METATYPE(HalfDone)

class TestDatabaseMigrations : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void legacyDatabaseIsMigrated();
    void plainTextIndexReplacesTheJsonIndex();
    void tableTextIsIndexed();
    void threeLetterPrefixesAreIndexed();
    void syncedStateIsRecordedForSyncedNotes();
    void todosOfEveryBodyAreKept();
    void failedMigrationIsRolledBack();
    void migrationRunsAgainOverItsHalfDoneWork_data();
    void migrationRunsAgainOverItsHalfDoneWork();
    void migrationAndItsVersionCommitTogether();

private:
    QStringList m_referenceSchema; ///< of a new database brought to the current version
};

void TestDatabaseMigrations::initTestCase()
{
    NotesTest::TemporaryDataDir data;
    Database reference;
    QVERIFY(reference.open(Platform::databasePath()));
    QVERIFY(reference.runMigrations());
    m_referenceSchema = schemaOf(reference.db());
    QVERIFY(m_referenceSchema.size() > 30);
}

void TestDatabaseMigrations::legacyDatabaseIsMigrated()
{
    NotesTest::TemporaryDataDir data;
    const QString path = Platform::databasePath();
    QVERIFY(writeLegacyVersion1(path));

    Database database;
    migrateWithoutError(database, path);
    if (QTest::currentTestFailed())
        return;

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
void TestDatabaseMigrations::plainTextIndexReplacesTheJsonIndex()
{
    NotesTest::TemporaryDataDir data;
    const QString path = Platform::databasePath();
    {
        Database version2;
        QVERIFY(openWithFirstSchema(version2, path));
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
    QCOMPARE(database.currentVersion(), Database::SchemaVersion);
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
void TestDatabaseMigrations::tableTextIsIndexed()
{
    NotesTest::TemporaryDataDir data;
    const QString path = Platform::databasePath();
    const QString tableNote = QStringLiteral(
        R"([{"insert":"Budget\n"},{"insert":{"table":"{\"cells\":[[[{\"insert\":\"rent\"}],)"
        R"([{\"insert\":\"utilities\"}]]],\"hasHeader\":true}"}},{"insert":"\n"}])");
    {
        Database version3;
        QVERIFY(openWithFirstSchema(version3, path));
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
    QCOMPARE(database.currentVersion(), Database::SchemaVersion);
    QVERIFY(log.contains("Running migration 4:"));
    NoteRepository notes(&database);
    QCOMPARE(searchTitles(notes, "utilities"), QStringList({"Budget"}));
    QCOMPARE(searchTitles(notes, "rent"), QStringList({"Budget", "Rent is due"}));
    QCOMPARE(searchTitles(notes, "cells"), QStringList());
    QCOMPARE(searchTitles(notes, "hasHeader"), QStringList());
    QCOMPARE(notes.getById("budget")->preview(), QString());
    QCOMPARE(scalar(database.db(), "SELECT count(*) FROM notes_fts").toInt(), 2);
}

// Databases at version 4 answered a three-letter prefix by gathering the matches of every
// word it begins. Migration 5 makes the index again with those prefixes indexed: every note
// is found as before, in the same order, and the index still follows the notes.
void TestDatabaseMigrations::threeLetterPrefixesAreIndexed()
{
    NotesTest::TemporaryDataDir data;
    const QString path = Platform::databasePath();
    // The ids found, best match first.
    const auto found = [](NoteRepository &notes, const QString &text) {
        QStringList ids;
        for (const Note &note : notes.search(text))
            ids << note.id;
        return ids;
    };
    const QStringList searches{"ann", "ann*", "the", "a", "anne", "\"annual report\""};
    QList<QStringList> before;
    {
        Database version4;
        QVERIFY(openWithFirstSchema(version4, path));
        QVERIFY(version4.migrateToV2_DropNotebookFk());
        QVERIFY(version4.migrateToV3_IndexPlainText());
        QVERIFY(version4.migrateToV4_IndexTableText());
        QVERIFY(version4.setVersion(4));
        // The repository of this program reads the columns that migration 6 adds; the
        // full-text index stays as version 4 had it.
        QVERIFY(version4.migrateToV6_RecordSyncedState());
        NoteRepository notes(&version4);
        const QList<QPair<QString, QString>> texts{
            {"Annual report", "the annual report of the year"},
            {"Anne", "Anne wrote the annals, then the anthem"},
            {"Annex", "annex annex annex"},
            {"Other", "nothing of the kind"},
            {"Antenna", "the antenna"},
        };
        // More notes than one slice of the copy holds.
        for (int i = 0; i < 2400; ++i) {
            const auto &[title, text] = texts.at(i % texts.size());
            Note note;
            note.id = QStringLiteral("n%1").arg(i);
            note.body = QStringLiteral(R"([{"insert":"%1\n%2 %3\n"}])").arg(title, text).arg(i);
            note.createdAt = note.updatedAt = note.modifiedAt = QDateTime::currentDateTimeUtc();
            QVERIFY(notes.insert(note));
        }
        for (const QString &text : searches)
            before << found(notes, text);
    }

    Database database;
    QSignalSpy progress(&database, &Database::migrationProgress);
    QVERIFY(database.open(path));
    QVERIFY(database.runMigrations());
    QCOMPARE(database.currentVersion(), Database::SchemaVersion);
    QVERIFY(scalar(database.db(), "SELECT sql FROM sqlite_master WHERE name = 'notes_fts'")
                .toString()
                .contains("prefix='1 2 3'"));
    QCOMPARE(scalar(database.db(), "SELECT count(*) FROM notes_fts").toInt(), 2400);
    // Shown as it goes, in slices, to the last one.
    QList<QList<QVariant>> slices;
    for (const QList<QVariant> &step : std::as_const(progress)) {
        if (step.at(0).toInt() == 5)
            slices.append(step);
    }
    QVERIFY(slices.size() >= 2);
    QCOMPARE(slices.last().at(1).toInt(), slices.last().at(2).toInt());

    NoteRepository notes(&database);
    for (qsizetype i = 0; i < searches.size(); ++i)
        QCOMPARE(found(notes, searches.at(i)), before.at(i));
    QCOMPARE(before.at(0).size(), 1440);

    // The triggers name the new index: a changed body and a deleted note leave it.
    std::optional<Note> annex = notes.getById("n2");
    QVERIFY(annex);
    annex->body = QStringLiteral(R"([{"insert":"Renamed\n"}])");
    QVERIFY(notes.update(*annex));
    QVERIFY(run(database.db(), {"DELETE FROM notes WHERE id = 'n7'"}));
    QCOMPARE(scalar(database.db(),
                    "SELECT count(*) FROM notes_fts WHERE notes_fts MATCH 'annex' AND rowid IN "
                    "(SELECT rowid FROM notes WHERE id IN ('n2', 'n7'))")
                 .toInt(),
             0);
    QCOMPARE(scalar(database.db(), "SELECT count(*) FROM notes_fts").toInt(), 2399);
}

// Databases at version 5 kept no record of what the sync service last confirmed of a note.
// A synced note holds exactly that. A pending note still at its confirmed version was only
// moved, trashed or restored: its text is the confirmed one, its notebook and trash state
// count as changed. One whose text was saved since is left without rather than taken as
// unchanged (which could lose its edit).
void TestDatabaseMigrations::syncedStateIsRecordedForSyncedNotes()
{
    NotesTest::TemporaryDataDir data;
    const QString path = Platform::databasePath();
    const QString body = QStringLiteral(R"([{"insert":"Plans\n"}])");
    {
        Database version5;
        QVERIFY(openWithFirstSchema(version5, path));
        QVERIFY(version5.migrateToV2_DropNotebookFk());
        QVERIFY(version5.migrateToV3_IndexPlainText());
        QVERIFY(version5.migrateToV4_IndexTableText());
        QVERIFY(version5.migrateToV5_IndexThreeLetterPrefixes());
        QVERIFY(version5.setVersion(5));
        const QString insert = QStringLiteral(
            "INSERT INTO notes (id, notebook_id, body, created_at, updated_at, modified_at, "
            "deleted_at, version, op_version, sync_status) VALUES ('%1', '%2', '%3', "
            "'2024-01-01T00:00:00.000Z', '2024-01-01T00:00:00.000Z', "
            "'2024-01-01T00:00:00.000Z', %4, %5, 3, '%6')");
        QVERIFY(
            run(version5.db(),
                {insert.arg("synced", "nb-1", body, "NULL", "3", "synced"),
                 insert.arg("trashed", "", body, "'2024-02-01T00:00:00.000Z'", "3", "synced"),
                 insert.arg("moved", "nb-1", body, "NULL", "3", "pending"),
                 insert.arg("trashed-here", "", body, "'2024-02-01T00:00:00.000Z'", "3", "pending"),
                 insert.arg("pending", "nb-1", body, "NULL", "4", "pending")}));
    }

    Database database;
    migrateWithoutError(database, path);
    if (QTest::currentTestFailed())
        return;
    NoteRepository notes(&database);
    const Note synced = *notes.getById("synced");
    QVERIFY(synced.hasSyncedState());
    QCOMPARE(synced.syncedBodyHash, Note::bodyHash(body));
    QCOMPARE(synced.syncedNotebookId, QStringLiteral("nb-1"));
    QVERIFY(!synced.syncedInTrash);
    const Note trashed = *notes.getById("trashed");
    QCOMPARE(trashed.syncedBodyHash, Note::bodyHash(body));
    QCOMPARE(trashed.syncedNotebookId, QString(""));
    QVERIFY(trashed.syncedInTrash);
    for (const char *id : {"moved", "trashed-here"}) {
        const Note moved = *notes.getById(id);
        QCOMPARE(moved.syncedBodyHash, Note::bodyHash(body));
        QVERIFY(moved.syncedNotebookId != moved.notebookId);
        QVERIFY(moved.syncedInTrash != moved.isDeleted());
    }
    QVERIFY(!notes.getById("pending")->hasSyncedState());
    // Everything else of the notes as it was.
    QCOMPARE(synced.body, body);
    QCOMPARE(synced.version, 3);
    QCOMPARE(synced.opVersion, 3);
    QCOMPARE(notes.getById("pending")->syncStatus, SyncStatus::Pending);
}

// Stores of earlier versions kept no to-dos: migration 7 reads them out of every body, the
// trash's too, so that the to-do list never reads a body of a note that was not written since.
void TestDatabaseMigrations::todosOfEveryBodyAreKept()
{
    NotesTest::TemporaryDataDir data;
    const QString path = Platform::databasePath();
    QVERIFY(writeLegacyVersion1(
        path,
        {"INSERT INTO notes (id, body, created_at, updated_at, modified_at) VALUES ('chores', "
         "'[{\"insert\":\"Chores\\nwater\"},{\"attributes\":{\"list\":\"checked\"},"
         "\"insert\":\"\\n\"},{\"insert\":\"- [ ] sweep\\nTODO: call\\n\"}]', "
         "'2024-01-01T00:00:00.000Z', '2024-01-02T00:00:00.000Z', '2024-01-02T00:00:00.000Z')",
         "INSERT INTO notes (id, body, created_at, updated_at, modified_at, deleted_at) VALUES "
         "('binned', '[{\"insert\":\"Binned\\nTODO: never\\n\"}]', '2024-01-01T00:00:00.000Z', "
         "'2024-01-01T00:00:00.000Z', '2024-01-01T00:00:00.000Z', '2024-01-03T00:00:00.000Z')"}));

    Database database;
    migrateWithoutError(database, path);
    if (QTest::currentTestFailed())
        return;
    const QSqlDatabase db = database.db();
    QCOMPARE(scalar(db, "SELECT count(*) FROM notes WHERE rowid NOT IN "
                        "(SELECT note_rowid FROM note_todo_scans)")
                 .toInt(),
             0);
    QCOMPARE(scalar(db, "SELECT count(*) FROM note_todos").toInt(), 4);

    const std::vector<NoteTodos> listed = TodoStore(&database).all();
    QCOMPARE(listed.size(), size_t(1));
    const NoteTodos &chores = listed.front();
    QCOMPARE(chores.noteId, QStringLiteral("chores"));
    QCOMPARE(chores.title, QStringLiteral("Chores"));
    QCOMPARE(chores.todos.size(), 3);
    const QList<TodoLine> fromBody =
        TodoLines::read(NoteRepository(&database).getById("chores")->body);
    for (qsizetype i = 0; i < fromBody.size(); ++i) {
        QCOMPARE(chores.todos.at(i).text, fromBody.at(i).text);
        QCOMPARE(chores.todos.at(i).lineIndex, fromBody.at(i).lineIndex);
        QCOMPARE(chores.todos.at(i).source, fromBody.at(i).source);
        QCOMPARE(chores.todos.at(i).isCompleted, fromBody.at(i).isCompleted);
    }
}

void TestDatabaseMigrations::failedMigrationIsRolledBack()
{
    NotesTest::TemporaryDataDir data;
    const QString path = Platform::databasePath();
    // Left over from an interrupted attempt, it makes step "create notes_new" fail.
    QVERIFY(writeLegacyVersion1(path, {"CREATE TABLE notes_new (x)"}));

    Database database;
    QSignalSpy errors(&database, &Database::migrationError);
    QSignalSpy applied(&database, &Database::migrationApplied);
    QVERIFY(database.open(path));
    QTest::ignoreMessage(QtCriticalMsg,
                         QRegularExpression("^migrateToV2 create notes_new .*already exists"));
    QVERIFY(!database.runMigrations());
    QCOMPARE(applied.count(), 0);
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

void TestDatabaseMigrations::migrationRunsAgainOverItsHalfDoneWork_data()
{
    QTest::addColumn<HalfDone>("state");
    QTest::newRow("first schema in place, version 0") << HalfDone::FirstSchema;
    QTest::newRow("notes rebuilt without the notebook reference, version 1")
        << HalfDone::NotesRebuilt;
    QTest::newRow("plain-text index and summaries in place, version 2") << HalfDone::PlainTextIndex;
    QTest::newRow("summaries and their triggers only, version 2") << HalfDone::SummariesOnly;
    QTest::newRow("note list indexes in place, version 3") << HalfDone::ListIndexes;
    QTest::newRow("three-letter prefix index in place, version 4") << HalfDone::PrefixIndex;
    QTest::newRow("synced state recorded, version 5") << HalfDone::SyncedState;
}

// Earlier programs stored the version after a migration had committed; one killed in between
// left the migration's work with the version before it, which every later start ran again.
void TestDatabaseMigrations::migrationRunsAgainOverItsHalfDoneWork()
{
    QFETCH(HalfDone, state);
    NotesTest::TemporaryDataDir data;
    const QString path = Platform::databasePath();
    {
        Database earlier;
        QVERIFY(openWithFirstSchema(earlier, path));
        QVERIFY(run(earlier.db(), SeedNotes));
        if (state != HalfDone::FirstSchema) {
            QVERIFY(earlier.setVersion(1));
            QVERIFY(earlier.migrateToV2_DropNotebookFk());
        }
        if (state == HalfDone::PlainTextIndex || state == HalfDone::ListIndexes ||
            state == HalfDone::PrefixIndex || state == HalfDone::SyncedState) {
            QVERIFY(earlier.setVersion(2));
            QVERIFY(earlier.migrateToV3_IndexPlainText());
        }
        if (state == HalfDone::SummariesOnly) {
            QVERIFY(earlier.setVersion(2));
            QVERIFY(run(earlier.db(),
                        {"DROP TRIGGER notes_ad", "DROP TRIGGER notes_au",
                         "CREATE TABLE note_summaries (note_rowid INTEGER PRIMARY KEY, "
                         "title TEXT NOT NULL, preview TEXT NOT NULL)",
                         "CREATE TRIGGER notes_ad AFTER DELETE ON notes BEGIN "
                         "DELETE FROM note_summaries WHERE note_rowid = old.rowid; END",
                         "CREATE TRIGGER notes_au AFTER UPDATE OF body ON notes BEGIN "
                         "DELETE FROM note_summaries WHERE note_rowid = old.rowid; END"}));
        }
        if (state == HalfDone::ListIndexes || state == HalfDone::PrefixIndex ||
            state == HalfDone::SyncedState) {
            QVERIFY(earlier.setVersion(3));
            QVERIFY(earlier.migrateToV4_IndexTableText());
        }
        if (state == HalfDone::PrefixIndex || state == HalfDone::SyncedState) {
            QVERIFY(earlier.setVersion(4));
            QVERIFY(earlier.migrateToV5_IndexThreeLetterPrefixes());
        }
        if (state == HalfDone::SyncedState) {
            QVERIFY(earlier.setVersion(5));
            QVERIFY(earlier.migrateToV6_RecordSyncedState());
        }
    }

    Database database;
    migrateWithoutError(database, path);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(schemaOf(database.db()), m_referenceSchema);
    verifySeedNotes(database);
}

// A migration whose version cannot be stored leaves nothing of itself behind.
void TestDatabaseMigrations::migrationAndItsVersionCommitTogether()
{
    NotesTest::TemporaryDataDir data;
    Database database;
    QVERIFY(database.open(Platform::databasePath()));
    QVERIFY(database.ensureSchemaVersion());
    QCOMPARE(database.currentVersion(), 0);
    QVERIFY(run(database.db(), {"CREATE TEMP TRIGGER no_version BEFORE UPDATE ON schema_version "
                                "BEGIN SELECT RAISE(ABORT, 'no version'); END"}));

    QSignalSpy applied(&database, &Database::migrationApplied);
    QTest::ignoreMessage(QtCriticalMsg,
                         QRegularExpression("^Migration 1 could not store its version"));
    QVERIFY(!database.runMigrations());
    QCOMPARE(applied.count(), 0);
    QCOMPARE(database.currentVersion(), 0);
    QCOMPARE(schemaNames(database.db(), "table"), QStringList({"schema_version"}));
    QVERIFY(!database.isInTransaction());
    QCOMPARE(scalar(database.db(), "PRAGMA foreign_keys").toInt(), 1);

    QVERIFY(run(database.db(), {"DROP TRIGGER no_version"}));
    QVERIFY(database.runMigrations());
    QCOMPARE(schemaOf(database.db()), m_referenceSchema);
}

QTEST_GUILESS_MAIN(TestDatabaseMigrations)
#include "tst_database_migrations.moc"

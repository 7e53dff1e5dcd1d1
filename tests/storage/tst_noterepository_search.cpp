// SPDX-License-Identifier: MIT
// Notes: full-text search, the summaries the lists show, and the search off the window's
// thread.
#include "storage/backgroundsearch.h"
#include "storage/database.h"
#include "storage/noterepository.h"
#include "storage/platform.h"
#include "tests/storage/noterepositorytestcase.h"
#include "tests/storage/storagefixture.h"

#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>

#include <functional>

using StorageTest::body;
using StorageTest::ids;
using StorageTest::makeNote;
using StorageTest::sorted;

// The tests share the fixture of NoteRepositoryTestCase: m_notes is the repository under test, and
// m_fixture runs raw SQL on the same database to set up rows the repository did not write.
class TestNoteRepositorySearch : public StorageTest::NoteRepositoryTestCase
{
    Q_OBJECT

private slots:
    void search();
    void searchRanksBestFirst();
    void searchFollowsWrites();
    void searchFindsWhatTheUserSees_data();
    void searchFindsWhatTheUserSees();
    void searchTextThatIsNotQuerySyntax_data();
    void searchTextThatIsNotQuerySyntax();
    void summariesMatchWholeNotes_data();
    void summariesMatchWholeNotes();
    void summariesOfAFileInUtf16();
    void backgroundSearchAnswersOnlyTheLatest();
    void otherWritersNeverLeaveStaleViews();
};

void TestNoteRepositorySearch::search()
{
    Note trashed = makeNote("trashed", "Team meeting in the trash");
    trashed.deletedAt = QDateTime::currentDateTimeUtc();
    for (const Note &note :
         {makeNote("meeting", "Team meeting\nagenda", "", 0),
          makeNote("meetup", "Meetup plans", "", 1), makeNote("team", "Team lunch", "", 2),
          makeNote("other", "Something else", "", 3), trashed})
        QVERIFY(m_notes->insert(note));

    // A query of blanks or nothing is no filter: it lists every note that is not in the trash, in
    // the same order as getAll.
    QCOMPARE(ids(m_notes->search("   ")), ids(m_notes->getAll()));
    QCOMPARE(ids(m_notes->search("")), ids(m_notes->getAll()));
    // A word matches as a prefix, so "meet" finds both meeting and meetup. The ids are sorted
    // because this check is not about rank.
    QCOMPARE(sorted(ids(m_notes->search("meet"))), QStringList({"meeting", "meetup"}));
    // Every word must match. "team" alone would also find team, and "meet" alone would also find
    // meetup.
    QCOMPARE(ids(m_notes->search("team meet")), QStringList({"meeting"}));
    QCOMPARE(ids(m_notes->search("MEETING")), QStringList({"meeting"}));
    QVERIFY(m_notes->search("nothing").isEmpty());

    // The title is the first line of the text, and the preview is the next line.
    const QList<Note> found = m_notes->search("agenda");
    QCOMPARE(found.size(), 1);
    QCOMPARE(found.first().title(), QStringLiteral("Team meeting"));
    QCOMPARE(found.first().preview(), QStringLiteral("agenda"));
    // The trash is never searched, but the note itself is still there.
    QVERIFY(m_notes->getById("trashed"));
}

void TestNoteRepositorySearch::searchRanksBestFirst()
{
    // From the expected order, the note with the most matches in the fewest words comes first:
    // three of three words beat two of six, which beat one in a long sentence.
    QVERIFY(m_notes->insert(makeNote(
        "once", "Apple mentioned once among many other words about orchards and fields", "", 0)));
    QVERIFY(m_notes->insert(makeNote("often", "Apple apple apple", "", 1)));
    QVERIFY(m_notes->insert(makeNote("twice", "Apple pie and apple cake recipes", "", 2)));
    QCOMPARE(ids(m_notes->search("apple")), QStringList({"often", "twice", "once"}));
}

void TestNoteRepositorySearch::searchFollowsWrites()
{
    Note note = makeNote("n1", "Original words");
    QVERIFY(m_notes->insert(note));
    QCOMPARE(ids(m_notes->search("original")), QStringList({"n1"}));

    note.body = body("Replaced text");
    QVERIFY(m_notes->update(note));
    QVERIFY(m_notes->search("original").isEmpty());
    QCOMPARE(ids(m_notes->search("replaced")), QStringList({"n1"}));
    QCOMPARE(m_notes->getById("n1")->title(), QStringLiteral("Replaced text"));

    // Writing other columns leaves the index as it was.
    note.syncStatus = SyncStatus::Synced;
    // An update that leaves the body as it was must not drop or duplicate the note's entries in
    // the index.
    QVERIFY(m_notes->update(note));
    QCOMPARE(ids(m_notes->search("replaced")), QStringList({"n1"}));

    // A permanent delete empties both the full-text table and the summaries table, not just the
    // search results.
    QVERIFY(m_notes->hardDelete("n1"));
    QVERIFY(m_notes->search("replaced").isEmpty());
    QCOMPARE(m_fixture->scalar("SELECT count(*) FROM notes_fts").toInt(), 0);
    QCOMPARE(m_fixture->scalar("SELECT count(*) FROM note_summaries").toInt(), 0);
}

void TestNoteRepositorySearch::searchFindsWhatTheUserSees_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<bool>("found");
    // Only text a reader sees is indexed. JSON keys, attribute names and values, embed keys, embed
    // and link targets, and table keys never match. Runs split by formatting join into one word,
    // while the text of two neighbouring cells stays apart.
    QTest::newRow("a word after a line break inside an insert") << "milk" << true;
    QTest::newRow("the first line") << "groceries" << true;
    QTest::newRow("a bold word") << "fresh" << true;
    QTest::newRow("a word split by formatting is one word") << "butter" << true;
    QTest::newRow("the key of an operation") << "insert" << false;
    QTest::newRow("an attribute name") << "bold" << false;
    QTest::newRow("a line attribute") << "list" << false;
    QTest::newRow("a list kind") << "bullet" << false;
    QTest::newRow("an attachment embed") << "attachment" << false;
    QTest::newRow("the attachment address") << "zentrio" << false;
    QTest::newRow("a link target") << "example" << false;
    QTest::newRow("a word only in a table cell") << "quinoa" << true;
    QTest::newRow("a formatted word in a cell") << "lentils" << true;
    QTest::newRow("a second paragraph of a cell") << "soaked" << true;
    QTest::newRow("a cell given as text") << "barley" << true;
    QTest::newRow("words of neighbouring cells never join") << "quinoalentils" << false;
    QTest::newRow("a table key") << "cells" << false;
    QTest::newRow("the header key") << "hasHeader" << false;
    QTest::newRow("an attribute in a cell") << "italic" << false;
}

void TestNoteRepositorySearch::searchFindsWhatTheUserSees()
{
    QFETCH(QString, query);
    QFETCH(bool, found);
    Note note = makeNote("groceries", "");
    // The table embed's value is itself a JSON string of rows of cells. A cell is either a list of
    // operations (one has two paragraphs) or plain text, as with "barley", and the last cell is
    // empty.
    note.body = QString::fromUtf8(
        R"([{"insert":"Groceries\nmilk\n"},{"attributes":{"bold":true},"insert":"fresh"},)"
        R"({"insert":" bu"},{"attributes":{"italic":true},"insert":"tter"},)"
        R"({"attributes":{"list":"bullet"},"insert":"\n"},)"
        R"({"insert":{"zentrio-notes-attachment":"zentrio-notes://attachment/abc"}},)"
        R"({"attributes":{"link":"https://example.com"},"insert":"shop"},{"insert":"\n"},)"
        R"({"insert":{"table":"{\"cells\":[[[{\"insert\":\"quinoa\"}],)"
        R"([{\"attributes\":{\"italic\":true},\"insert\":\"lentils\"},)"
        R"({\"insert\":\"\\n\"},{\"insert\":\"soaked\"}]],[\"barley\",[]]],)"
        R"(\"hasHeader\":true}"}},{"insert":"\n"}])");
    QVERIFY(m_notes->insert(note));
    // search and searchSummaries must agree on each row.
    QCOMPARE(m_notes->search(query).size(), found ? 1 : 0);
    QCOMPARE(m_notes->searchSummaries(query).size(), found ? 1 : 0);
    // What the index holds adds nothing to the note's own views.
    QCOMPARE(m_notes->getById("groceries")->preview(), QStringLiteral("milk fresh butter shop"));
}

void TestNoteRepositorySearch::searchTextThatIsNotQuerySyntax_data()
{
    // Typed text that is not valid query syntax must still search for its words and never fail.
    // expected holds the matching ids, sorted.
    QTest::addColumn<QString>("query");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("hyphenated word") << "e-mail" << QStringList({"email"});
    QTest::newRow("apostrophe") << "don't" << QStringList({"dont"});
    QTest::newRow("decimal number") << "10.5" << QStringList({"number"});
    QTest::newRow("c++ is the prefix c") << "c++" << QStringList({"code"});
    QTest::newRow("word with a colon") << "TODO:" << QStringList({"todo"});
    QTest::newRow("a lone quote, nothing to search yet")
        << "\"" << QStringList({"code", "dont", "email", "number", "phrase", "todo"});
    QTest::newRow("a lone quote after a word") << "panic \"" << QStringList({"dont"});
    QTest::newRow("a trailing operator is a word") << "milk AND" << QStringList({"todo"});
    QTest::newRow("an opening quote while typing") << "\"exact phr" << QStringList({"phrase"});
    QTest::newRow("a parenthesis") << "(buy" << QStringList({"todo"});
    // Valid query syntax keeps its meaning.
    QTest::newRow("OR") << "panic OR milk" << QStringList({"dont", "todo"});
    // The email note holds both "send" and "please", and no other note holds "send", so NOT leaves
    // nothing.
    QTest::newRow("NOT") << "send NOT please" << QStringList();
    QTest::newRow("a phrase") << "\"exact phrase\"" << QStringList({"phrase"});
    QTest::newRow("words in another order are not the phrase")
        << "\"phrase exact\"" << QStringList();
    QTest::newRow("NEAR") << "NEAR(buy milk) todo" << QStringList({"todo"});
}

void TestNoteRepositorySearch::searchTextThatIsNotQuerySyntax()
{
    QFETCH(QString, query);
    QFETCH(QStringList, expected);
    for (const Note &note :
         {makeNote("email", "Send an e-mail please", "", 0), makeNote("dont", "Don't panic", "", 1),
          makeNote("number", "Price 10.5 euro", "", 2), makeNote("code", "Write c++ code", "", 3),
          makeNote("todo", "TODO: buy milk and bread", "", 4),
          makeNote("phrase", "An exact phrase here", "", 5)})
        QVERIFY(m_notes->insert(note));
    // Sorted so that rank order does not matter here.
    QCOMPARE(sorted(ids(m_notes->search(query))), expected);
}

void TestNoteRepositorySearch::summariesMatchWholeNotes_data()
{
    // list chooses which pair of listing methods is compared, and argument is their notebook or
    // query. The argument "far" also adds a row with a distant rowid.
    QTest::addColumn<QString>("list");
    QTest::addColumn<QString>("argument");
    QTest::newRow("all notes") << "all"
                               << "";
    QTest::newRow("all notes, one stored far after the others") << "all"
                                                                << "far";
    QTest::newRow("a notebook") << "notebook"
                                << "A";
    QTest::newRow("no notebook") << "notebook"
                                 << "";
    QTest::newRow("a notebook with only trashed notes") << "notebook"
                                                        << "T";
    QTest::newRow("the trash") << "trash"
                               << "";
    // A search that matches most notes reads every note's row; one with a few matches looks
    // them up one by one: both ways must agree with whole notes.
    QTest::newRow("search matching most notes") << "search"
                                                << "s";
    QTest::newRow("search matching a few") << "search"
                                           << "apple";
    QTest::newRow("search over row ids far apart") << "search"
                                                   << "far";
    QTest::newRow("search with operators") << "search"
                                           << "apple OR plain";
    QTest::newRow("search of text that is not query syntax") << "search"
                                                             << "e-mail";
    QTest::newRow("search of a table cell") << "search"
                                            << "cellword";
    QTest::newRow("search matching nothing") << "search"
                                             << "nothingatall";
    QTest::newRow("search of blanks") << "search"
                                      << "   ";
    QTest::newRow("search of nothing searchable") << "search"
                                                  << "\"";
}

// The lists of summaries show exactly what the lists of whole notes do: the same notes in
// the same order, with the same titles, previews and fields (NoteSummary::fromNote() of
// each note), whatever the notes hold.
void TestNoteRepositorySearch::summariesMatchWholeNotes()
{
    QFETCH(QString, list);
    QFETCH(QString, argument);

    const auto add = [&](Note note) {
        QVERIFY(m_notes->insert(note));
    };
    // The notes cover, in turn: a tie on the fourth argument, no title, empty and newline-only
    // bodies, a long preview, a body that is not JSON, a table, a shared note in conflict, a
    // synced note and three trashed notes.
    add(makeNote("plain", "Shopping list\nmilk, eggs and apples", "A", 1));
    add(makeNote("tie-1", "Same time first\nsome words", "A", 5));
    add(makeNote("tie-2", "Same time second\nsome more words", "", 5));
    add(makeNote("no-title", "\nOnly a preview line, see", "A", 7));
    add(makeNote("blank", "", "", 8));
    Note empty = makeNote("empty", "", "", 9);
    empty.body = QStringLiteral("[{\"insert\":\"\\n\"}]");
    add(empty);
    const QString smile = QString::fromUtf8("\xF0\x9F\x98\x80");
    // Puts smile right after 119 letters of the preview line, so wherever a preview stops there it
    // must agree with fromNote.
    add(makeNote("long", "Long story\n" + QString(119, u's') + smile + " and so on", "A", 10));
    Note notJson = makeNote("not-json", "", "", 11);
    notJson.body = QStringLiteral("plain text, not a body\nsent by e-mail");
    add(notJson);
    Note table = makeNote("table", "", "A", 12);
    table.body = QString::fromUtf8(
        R"([{"insert":"Tasks\n"},{"insert":{"table":"{\"cells\":[[[{\"insert\":\"cellword\"}]]]}"}},)"
        R"({"insert":"\nsee above\n"}])");
    add(table);
    Note shared = makeNote("shared", "Shared apple pie\nsugar", "B", 13);
    shared.isShared = true;
    shared.ownerId = "friend";
    shared.permission = "view";
    shared.syncStatus = SyncStatus::Conflict;
    add(shared);
    Note synced = makeNote("synced", "Synced notes\nstill here", "B", 14);
    synced.syncStatus = SyncStatus::Synced;
    add(synced);
    for (int i = 0; i < 3; ++i) {
        Note trashed = makeNote(QStringLiteral("trashed-%1").arg(i), "Trashed stuff\nso sad",
                                i == 2 ? "T" : "A", 20 + i);
        // Two trashed notes share 08:30 and one has 08:00, so the trash order must break the tie
        // the same way in both lists.
        trashed.deletedAt = QDateTime(QDate(2024, 6, 2), QTime(8, i == 1 ? 0 : 30), Qt::UTC);
        add(trashed);
    }
    // Written by something else than the repository: a time not in the stored form, a body
    // whose index entries went with the change, and views lost on their own.
    QVERIFY(m_fixture->exec("UPDATE notes SET updated_at = '2024-06-01T11:58:00Z' "
                            "WHERE id = 'synced'"));
    // Changes the body without the repository, so the summary and index rows of "blank" no longer
    // match its text.
    QVERIFY(m_fixture->exec("UPDATE notes SET body = ? WHERE id = 'blank'",
                            {body("Changed elsewhere\nsince then")}));
    // Removes the summary row of "plain" directly; the summary lists must still show that note
    // like getAll does.
    QVERIFY(m_fixture->exec("DELETE FROM note_summaries WHERE note_rowid = "
                            "(SELECT rowid FROM notes WHERE id = 'plain')"));
    if (argument == QLatin1String("far")) {
        // Inserts the row directly at rowid 1000000000, far above the others. The update through
        // the repository then gives the row its summary and index entries.
        QVERIFY(m_fixture->exec(
            "INSERT INTO notes (rowid, id, notebook_id, body, created_at, updated_at, "
            "modified_at) VALUES (1000000000, 'far', 'A', ?, '2024-06-01T11:59:00.000Z', "
            "'2024-06-01T11:59:00.000Z', '2024-06-01T11:59:00.000Z')",
            {body("Far away\nrow")}));
        QVERIFY(m_notes->update(*m_notes->getById("far")));
    }

    // The two arrays line up by index with the names in which, so notesOf[i] and summariesOf[i]
    // list the same notes.
    const std::function<QList<Note>()> notesOf[] = {
        [&] { return m_notes->getAll(); },
        [&] { return m_notes->getByNotebook(argument); },
        [&] { return m_notes->getDeleted(); },
        [&] { return m_notes->search(argument); },
    };
    const std::function<QList<NoteSummary>()> summariesOf[] = {
        [&] { return m_notes->summaries(); },
        [&] { return m_notes->summariesByNotebook(argument); },
        [&] { return m_notes->deletedSummaries(); },
        [&] { return m_notes->searchSummaries(argument); },
    };
    const int which = QStringList({"all", "notebook", "trash", "search"}).indexOf(list);
    QVERIFY(which >= 0);
    const QList<Note> notes = notesOf[which]();
    // "nothingatall" and notebook "T" (which holds only trashed notes) are empty on purpose. Every
    // other row must list something, or the comparisons below would pass with nothing to check.
    if (argument != QLatin1String("nothingatall") && argument != QLatin1String("T"))
        QVERIFY(!notes.isEmpty());

    // Read straight from SQLite, as the lists do here, and through Qt's driver, as they do
    // where the two cannot share a connection.
    QVERIFY(m_fixture->database()->nativeHandle());
    for (const bool native : {true, false}) {
        // Each list is read twice, once through SQLite's own handle and once through Qt's driver,
        // and both readings must equal the whole notes field by field.
        m_fixture->database()->setNativeReads(native);
        const QList<NoteSummary> summaries = summariesOf[which]();
        QCOMPARE(ids(summaries), ids(notes));
        for (qsizetype i = 0; i < notes.size(); ++i) {
            const NoteSummary &summary = summaries.at(i);
            const NoteSummary expected = NoteSummary::fromNote(notes.at(i));
            QCOMPARE(summary.notebookId, expected.notebookId);
            QCOMPARE(summary.title, expected.title);
            QCOMPARE(summary.preview, expected.preview);
            QCOMPARE(summary.updatedAt, expected.updatedAt);
            QCOMPARE(summary.deletedAt, expected.deletedAt);
            QCOMPARE(summary.isShared, expected.isShared);
            QCOMPARE(summary.syncStatus, expected.syncStatus);
        }
    }

    // The same lists as row ids, each row's summary read on its own, as a long list reads
    // the rows it shows; and the search again on threads of its own (the far row spreads
    // it over several ranges of row ids).
    if (list == QLatin1String("trash"))
        return;
    // The trash has no row-id list; it returned above, so the nullptr entry is never called.
    const std::function<std::vector<qint64>()> rowIdsOf[] = {
        [&] { return m_notes->rowIds(); },
        [&] { return m_notes->rowIdsByNotebook(argument); },
        nullptr,
        [&] { return m_notes->searchRowIds(argument); },
    };
    std::vector<std::vector<qint64>> rowIdLists{rowIdsOf[which]()};
    // A list's first screen, read on its own: the first rows of the whole list, or its last
    // ones for a list shown oldest first.
    if (list != QLatin1String("search")) {
        const std::optional<QString> notebook =
            list == QLatin1String("notebook") ? std::optional<QString>(argument) : std::nullopt;
        const std::vector<qint64> &whole = rowIdLists.front();
        // firstRowIds with false must equal the head of the whole list, and with true its tail
        // read backwards. A count of 100 is more than any list holds here, so it must give the
        // whole list.
        for (const int count : {1, 3, 100}) {
            const size_t first = std::min(size_t(count), whole.size());
            QCOMPARE(m_notes->firstRowIds(notebook, count, false),
                     std::vector<qint64>(whole.cbegin(), whole.cbegin() + qsizetype(first)));
            QCOMPARE(m_notes->firstRowIds(notebook, count, true),
                     std::vector<qint64>(whole.crbegin(), whole.crbegin() + qsizetype(first)));
        }
    }
    if (list == QLatin1String("search")) {
        // A search on a thread of its own delivers the query and its row ids in finished. Those
        // row ids must read back as the same notes as the search on this thread.
        BackgroundSearch background(m_notes.get());
        QSignalSpy finished(&background, &BackgroundSearch::finished);
        background.start(argument);
        QVERIFY(background.isRunning());
        QVERIFY(finished.wait());
        QCOMPARE(finished.count(), 1);
        QCOMPARE(finished.first().at(0).toString(), argument);
        rowIdLists.push_back(finished.first().at(1).value<std::vector<qint64>>());
        QVERIFY(!background.isRunning());
    }
    for (const std::vector<qint64> &rowIds : rowIdLists) {
        // Each list of row ids is resolved in one call into a hash by row id. Every row must be
        // present, map back through rowIdOf, and keep the order of ids(notes).
        const QHash<qint64, NoteSummary> rows = m_notes->summariesOfRows(rowIds);
        QStringList listed;
        for (const qint64 rowId : rowIds) {
            QVERIFY(rows.contains(rowId));
            listed << rows.value(rowId).id;
            QCOMPARE(m_notes->rowIdOf(rows.value(rowId).id), std::optional<qint64>(rowId));
        }
        QCOMPARE(listed, ids(notes));
        for (qsizetype i = 0; i < notes.size(); ++i) {
            const NoteSummary &summary = rows.value(rowIds.at(size_t(i)));
            QCOMPARE(summary.title, NoteSummary::fromNote(notes.at(i)).title);
            QCOMPARE(summary.preview, NoteSummary::fromNote(notes.at(i)).preview);
        }
    }
}

// Files made elsewhere may keep their text as UTF-16; the lists read it all the same.
void TestNoteRepositorySearch::summariesOfAFileInUtf16()
{
    // The test case's cleanup() runs by hand first. The database here is made in a temporary data
    // dir of its own, at the path Platform gives.
    cleanup();
    NotesTest::TemporaryDataDir data;
    const QString path = Platform::databasePath();
    {
        QSqlDatabase created = QSqlDatabase::addDatabase("QSQLITE", "made-elsewhere");
        created.setDatabaseName(path);
        QVERIFY(created.open());
        QSqlQuery query(created);
        // SQLite takes the encoding only before the file's first table, so the CREATE TABLE that
        // follows fixes it at UTF-16. The query and the handle are released before removeDatabase
        // so that Qt does not find the connection still in use.
        QVERIFY(query.exec("PRAGMA encoding = 'UTF-16le'"));
        QVERIFY(query.exec("CREATE TABLE made_elsewhere (x)"));
        query = QSqlQuery();
        created.close();
        created = QSqlDatabase();
        QSqlDatabase::removeDatabase("made-elsewhere");
    }
    Database database;
    QVERIFY(database.open(path));
    // Confirms that the file really is not UTF-8 before the migrations and the inserts run on it.
    QVERIFY(!database.isUtf8());
    QVERIFY(database.runMigrations());
    NoteRepository notes(&database);
    QVERIFY(notes.insert(makeNote("cafe", "Caf\u00e9 \u2615\n\u4e2d\u6587 notes", "A", 0)));
    QVERIFY(notes.insert(makeNote("emoji", "\U0001F600 smile\nnotes", "A", 1)));
    for (const bool native : {true, false}) {
        database.setNativeReads(native);
        const QList<NoteSummary> summaries = notes.searchSummaries("notes");
        QCOMPARE(ids(summaries), ids(notes.search("notes")));
        QCOMPARE(summaries.size(), 2);
        for (const NoteSummary &summary : summaries) {
            const Note note = *notes.getById(summary.id);
            QCOMPARE(summary.title, note.title());
            QCOMPARE(summary.preview, note.preview());
            QCOMPARE(summary.notebookId, QStringLiteral("A"));
            QCOMPARE(summary.updatedAt, note.updatedAt);
        }
        // Non-ASCII text in a title comes back whole on both read paths.
        QCOMPARE(notes.summaries().first().title, QStringLiteral("Caf\u00e9 \u2615"));
    }
}

// Search as you type starts a search at every pause; a later one cancels the earlier, which
// is never answered, and a search still under way when its owner goes ends with it.
void TestNoteRepositorySearch::backgroundSearchAnswersOnlyTheLatest()
{
    QVERIFY(m_notes->insert(makeNote("apple", "Apple pie", "", 1)));
    QVERIFY(m_notes->insert(makeNote("pear", "Pear cake", "", 2)));

    BackgroundSearch background(m_notes.get());
    QSignalSpy finished(&background, &BackgroundSearch::finished);
    // Two starts back to back: only the second one is answered. The 50 ms wait gives a stale
    // answer for "apple" time to arrive if it were sent.
    background.start("apple");
    background.start("pear");
    QVERIFY(finished.wait());
    QTest::qWait(50);
    QCOMPARE(finished.count(), 1);
    QCOMPARE(finished.first().at(0).toString(), QStringLiteral("pear"));
    QCOMPARE(finished.first().at(1).value<std::vector<qint64>>(),
             std::vector<qint64>{*m_notes->rowIdOf("pear")});

    finished.clear();
    background.start("apple");
    // After cancel nothing runs and nothing is answered, even 200 ms later.
    background.cancel();
    QVERIFY(!background.isRunning());
    QVERIFY(!finished.wait(200));

    {
        // Goes out of scope with its search still under way; its destruction must end the search.
        BackgroundSearch leaving(m_notes.get());
        leaving.start("cake");
    }
}

// Rows changed by anything but this repository never show a title, preview or search hit
// of a body they no longer have; the next write through the repository indexes them again.
void TestNoteRepositorySearch::otherWritersNeverLeaveStaleViews()
{
    QVERIFY(m_notes->insert(makeNote("n1", "Old title\nold words")));
    // Changes the body behind the repository's back. The title and preview follow the new body at
    // once, and the old words are no longer found.
    QVERIFY(m_fixture->exec("UPDATE notes SET body = ? WHERE id = 'n1'",
                            {body("New title\nnew words")}));
    const Note changed = *m_notes->getById("n1");
    QCOMPARE(changed.title(), QStringLiteral("New title"));
    QCOMPARE(changed.preview(), QStringLiteral("new words"));
    QVERIFY(m_notes->search("old").isEmpty());

    // Written back through the repository, the row is indexed again under its new words.
    QVERIFY(m_notes->update(changed));
    QCOMPARE(ids(m_notes->search("new")), QStringList({"n1"}));

    // A row inserted behind the repository's back still gets a title from its body, and deleting a
    // row directly leaves nothing behind in either the index or the summaries.
    QVERIFY(m_fixture->exec("INSERT INTO notes (id, body, created_at, updated_at, modified_at) "
                            "VALUES ('raw', ?, 'x', 'x', 'x')",
                            {body("Raw insert\nbody")}));
    QCOMPARE(m_notes->getById("raw")->title(), QStringLiteral("Raw insert"));
    QVERIFY(m_fixture->exec("DELETE FROM notes WHERE id = 'n1'"));
    QCOMPARE(m_fixture->scalar("SELECT count(*) FROM notes_fts").toInt(), 0);
    QCOMPARE(m_fixture->scalar("SELECT count(*) FROM note_summaries").toInt(), 0);
}

QTEST_GUILESS_MAIN(TestNoteRepositorySearch)
#include "tst_noterepository_search.moc"

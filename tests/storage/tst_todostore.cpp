// SPDX-License-Identifier: MIT
// The to-do store: the to-dos of every body kept with it by the note repository, and what the
// to-do list reads of them.
#include "storage/todostore.h"

#include "storage/database.h"
#include "storage/noterepository.h"
#include "storage/todolines.h"
#include "tests/storage/noterepositorytestcase.h"
#include "tests/storage/storagefixture.h"

#include <QSqlQuery>
#include <QTest>

#include <functional>

using StorageTest::body;
using StorageTest::makeNote;

namespace {

/// A body: a title line, then a checklist line for each item ("+" in front: done).
QString checklist(const QString &title, const QStringList &items)
{
    // Builds a JSON array of insert operations: the title with its newline, then for each item its
    // text followed by a newline insert whose "list" attribute is "checked" or "unchecked". For
    // example, checklist("List", {"+milk"}) gives
    // [{"insert":"List\n"},{"insert":"milk"},{"attributes":{"list":"checked"},"insert":"\n"}].
    QString ops = QStringLiteral(R"([{"insert":"%1\n"})").arg(title);
    for (const QString &item : items) {
        // A leading "+" only marks the item done; mid(1) drops it from the text, so "+bread"
        // becomes a checked "bread".
        const bool done = item.startsWith(QLatin1Char('+'));
        ops += QStringLiteral(R"(,{"insert":"%1"},{"attributes":{"list":"%2"},"insert":"\n"})")
                   .arg(done ? item.mid(1) : item,
                        done ? QStringLiteral("checked") : QStringLiteral("unchecked"));
    }
    // With no items the array holds the title insert alone.
    return ops + QLatin1Char(']');
}

// Only the texts, in the order the note holds its to-dos, so a comparison checks both the texts
// and their order.
QStringList texts(const NoteTodos &note)
{
    QStringList result;
    for (const TodoLine &todo : note.todos)
        result << todo.text;
    return result;
}

// Keeps the order of the store's result, so comparing against a list literal also checks the order
// of the notes.
QStringList noteIds(const std::vector<NoteTodos> &notes)
{
    QStringList result;
    for (const NoteTodos &note : notes)
        result << note.noteId;
    return result;
}

} // namespace

/// A write of the note repository; true when it succeeded.
using Write = std::function<bool(NoteRepository &)>;
// Lets QTest::addColumn<Write> and QFETCH carry the lambdas of the data rows.
Q_DECLARE_METATYPE(Write)

/**
 * The to-dos kept with every write of a body, in the same unit of work, so that they never
 * disagree with the stored bodies; a body written by anything else is read as it is; and the
 * notes the to-do list shows, in its order.
 */
class TestTodoStore : public StorageTest::NoteRepositoryTestCase
{
    Q_OBJECT

private slots:
    void keptWithEveryWrite_data();
    void keptWithEveryWrite();
    void refusedWriteKeepsTheTodosOfTheStoredBody();
    void bodyWrittenElsewhereIsReadFromIt();
    void listsTheIncludedNotesInOrder();
    void firstScreenReadsOnlyTheLatestNotes();
    void changedNotesAreReadById();

private:
    /// The stored to-dos of each note against those read from its body.
    void verifyStoreAgreesWithBodies();
    /// The number of notes whose to-dos are not stored.
    int unscannedNotes() const;
};

// A note has no row in note_todo_scans when its to-dos are not taken as stored; the NOT IN
// subquery counts those notes.
int TestTodoStore::unscannedNotes() const
{
    return m_fixture
        ->scalar(QStringLiteral("SELECT count(*) FROM notes WHERE rowid NOT IN "
                                "(SELECT note_rowid FROM note_todo_scans)"))
        .toInt();
}

// QVERIFY and QCOMPARE here return from this helper only; the calling test keeps running after a
// failure, though the failure is already recorded.
void TestTodoStore::verifyStoreAgreesWithBodies()
{
    // A note whose to-dos are not stored is read from its body: only stored ones can differ.
    QSqlQuery bodies(m_fixture->database()->db());
    QVERIFY(bodies.exec(QStringLiteral("SELECT rowid, body FROM notes WHERE rowid IN "
                                       "(SELECT note_rowid FROM note_todo_scans)")));
    while (bodies.next()) {
        const qint64 rowId = bodies.value(0).toLongLong();
        const QList<TodoLine> expected = TodoLines::read(bodies.value(1).toString());
        QList<TodoLine> stored;
        // A second query on the same connection, made for each note while the outer query is still
        // being stepped.
        QSqlQuery todos(m_fixture->database()->db());
        QVERIFY(todos.prepare(QStringLiteral("SELECT line_index, source, is_completed, text "
                                             "FROM note_todos WHERE note_rowid = ? "
                                             "ORDER BY line_index")));
        todos.addBindValue(rowId);
        QVERIFY(todos.exec());
        while (todos.next()) {
            TodoLine todo;
            todo.lineIndex = todos.value(0).toInt();
            todo.source = todos.value(1).toInt();
            todo.isCompleted = todos.value(2).toBool();
            todo.text = todos.value(3).toString();
            stored << todo;
        }
        // The sizes are compared first, so at(i) on the expected list stays in range in the loop
        // below.
        QCOMPARE(stored.size(), expected.size());
        for (qsizetype i = 0; i < stored.size(); ++i) {
            QCOMPARE(stored.at(i).lineIndex, expected.at(i).lineIndex);
            QCOMPARE(stored.at(i).source, expected.at(i).source);
            QCOMPARE(stored.at(i).isCompleted, expected.at(i).isCompleted);
            QCOMPARE(stored.at(i).text, expected.at(i).text);
        }
    }
    // No to-dos of a note that is gone.
    QCOMPARE(m_fixture
                 ->scalar(QStringLiteral("SELECT count(*) FROM note_todos WHERE note_rowid "
                                         "NOT IN (SELECT rowid FROM notes)"))
                 .toInt(),
             0);
}

// Each row is one repository write. It runs after keptWithEveryWrite has stored "list" with one
// open and one done item and "plain" with no to-dos.
void TestTodoStore::keptWithEveryWrite_data()
{
    QTest::addColumn<Write>("write");

    // Adds a third note; its to-dos must be stored by the same insert.
    QTest::newRow("insert") << Write([](NoteRepository &notes) {
        Note note = makeNote(QStringLiteral("new"), QStringLiteral("New\nTODO: call"));
        return notes.insert(note);
    });
    QTest::newRow("insert of a batch") << Write([](NoteRepository &notes) {
        QList<Note> batch;
        for (int i = 0; i < 5; ++i) {
            batch << makeNote(QStringLiteral("b%1").arg(i),
                              QStringLiteral("Batch\n- [ ] item %1").arg(i));
        }
        // insertAll gives one success flag per note; the row passes only when no flag is false.
        return !notes.insertAll(batch).contains(false);
    });
    QTest::newRow("update of the body") << Write([](NoteRepository &notes) {
        Note note = *notes.getById(QStringLiteral("list"));
        note.body =
            checklist(QStringLiteral("List"),
                      {QStringLiteral("+milk"), QStringLiteral("bread"), QStringLiteral("eggs")});
        return notes.update(note);
    });
    // The new body has no to-dos, so the stored to-dos of "list" must go, because its read list is
    // now empty.
    QTest::newRow("update of the body to none") << Write([](NoteRepository &notes) {
        Note note = *notes.getById(QStringLiteral("list"));
        note.body = body(QStringLiteral("Nothing to do"));
        return notes.update(note);
    });
    // Only columns other than the body change, yet the note must still count as scanned
    // afterwards.
    QTest::newRow("update of other columns") << Write([](NoteRepository &notes) {
        Note note = *notes.getById(QStringLiteral("list"));
        note.syncStatus = SyncStatus::Synced;
        return notes.update(note) && notes.moveToNotebook(note.id, QStringLiteral("nb"));
    });
    QTest::newRow("save of typed text") << Write([](NoteRepository &notes) {
        return notes.saveBody(QStringLiteral("list"),
                              checklist(QStringLiteral("List"), {QStringLiteral("tea")})) ==
               NoteRepository::SaveOutcome::Saved;
    });
    // The third argument differs from the stored body, so the row passes only on a Conflict
    // outcome; the stored to-dos must still match whatever body is stored afterwards.
    QTest::newRow("save over a body that moved on") << Write([](NoteRepository &notes) {
        return notes.saveBody(QStringLiteral("list"), body(QStringLiteral("TODO: mine")),
                              body(QStringLiteral("older"))) ==
               NoteRepository::SaveOutcome::Conflict;
    });
    QTest::newRow("trash and restore") << Write([](NoteRepository &notes) {
        return notes.softDelete(QStringLiteral("list")) && notes.restore(QStringLiteral("list"));
    });
    // After hardDelete, the final check in verifyStoreAgreesWithBodies requires that no note_todos
    // row is left for the removed rowid.
    QTest::newRow("purge") << Write(
        [](NoteRepository &notes) { return notes.hardDelete(QStringLiteral("list")); });
}

void TestTodoStore::keptWithEveryWrite()
{
    // Fetches the lambda of the current data row.
    QFETCH(Write, write);
    Note list = makeNote(QStringLiteral("list"), QString());
    list.body =
        checklist(QStringLiteral("List"), {QStringLiteral("milk"), QStringLiteral("+bread")});
    QVERIFY(m_notes->insert(list));
    QVERIFY(m_notes->insert(makeNote(QStringLiteral("plain"), QStringLiteral("Plain\ntext"))));

    // The write's own result is checked before the store is compared with the bodies.
    QVERIFY(write(*m_notes));
    verifyStoreAgreesWithBodies();
    // Every body written by the repository has its to-dos stored: none is read from its body.
    QCOMPARE(unscannedNotes(), 0);
}

void TestTodoStore::refusedWriteKeepsTheTodosOfTheStoredBody()
{
    Note list = makeNote(QStringLiteral("list"), QString());
    list.body = checklist(QStringLiteral("List"), {QStringLiteral("milk")});
    QVERIFY(m_notes->insert(list));
    // The body goes in, its to-dos cannot: the whole write is undone.
    QVERIFY(m_fixture->exec(
        QStringLiteral("CREATE TEMP TRIGGER refuse_todos BEFORE INSERT ON note_todos "
                       "BEGIN SELECT RAISE(ABORT, 'refused'); END")));
    // Storing the to-dos of the new body needs an insert into note_todos, which the temporary
    // trigger aborts.
    list.body = checklist(QStringLiteral("List"), {QStringLiteral("bread")});
    // update reports the aborted write as a failure.
    QVERIFY(!m_notes->update(list));
    // The two-argument saveBody hits the same trigger and must report Failed, not Conflict.
    QVERIFY(m_notes->saveBody(list.id, list.body) == NoteRepository::SaveOutcome::Failed);
    // The stored body is still the "milk" one, so the body change was undone together with the
    // refused to-do insert.
    QCOMPARE(m_notes->getById(list.id)->body,
             checklist(QStringLiteral("List"), {QStringLiteral("milk")}));
    verifyStoreAgreesWithBodies();
    QCOMPARE(unscannedNotes(), 0);
}

void TestTodoStore::bodyWrittenElsewhereIsReadFromIt()
{
    Note list = makeNote(QStringLiteral("list"), QString());
    list.body = checklist(QStringLiteral("List"), {QStringLiteral("milk")});
    QVERIFY(m_notes->insert(list));
    // Another program (an older one, a tool) writes the body with plain SQL.
    QVERIFY(m_fixture->exec(QStringLiteral("UPDATE notes SET body = ? WHERE id = 'list'"),
                            {checklist(QStringLiteral("List"), {QStringLiteral("bread")})}));
    // The plain UPDATE leaves "list" without a scan row, so its stored to-dos no longer count.
    QCOMPARE(unscannedNotes(), 1);
    // Here the helper compares no stored to-dos, because the only note is unscanned; it still
    // checks that no to-dos belong to a missing note.
    verifyStoreAgreesWithBodies();
    const TodoStore store(m_fixture->database());
    // The result holds "bread" from the new body, not the stale "milk".
    const std::vector<NoteTodos> notes = store.all();
    QCOMPARE(notes.size(), size_t(1));
    QCOMPARE(texts(notes.front()), QStringList{"bread"});
    QCOMPARE(texts(store.ofNotes({QStringLiteral("list")}).front()), QStringList{"bread"});

    // The next write through the repository stores them again.
    Note stored = *m_notes->getById(QStringLiteral("list"));
    // Only the sync status changes, but the update still stores the to-dos again and brings back
    // the scan row.
    stored.syncStatus = SyncStatus::Synced;
    QVERIFY(m_notes->update(stored));
    QCOMPARE(unscannedNotes(), 0);
    verifyStoreAgreesWithBodies();
}

void TestTodoStore::listsTheIncludedNotesInOrder()
{
    // A QVERIFY inside this lambda returns from the lambda only; the test goes on.
    const auto add = [this](const QString &id, const QString &text, int minutesAgo) {
        Note note = makeNote(id, QString(), QString(), minutesAgo);
        note.body = text;
        QVERIFY(m_notes->insert(note));
    };
    add(QStringLiteral("older"), checklist(QStringLiteral("Older"), {QStringLiteral("b")}), 30);
    add(QStringLiteral("newest"),
        checklist(QStringLiteral("Newest"), {QStringLiteral("+a"), QStringLiteral("c")}), 1);
    // This note has no to-dos, so the list leaves it out.
    add(QStringLiteral("none"), body(QStringLiteral("No to-dos")), 2);
    add(QStringLiteral("trashed"), body(QStringLiteral("Trash\nTODO: gone")), 3);
    add(QStringLiteral("left"), body(QStringLiteral("Left\nTODO: out")), 4);
    add(QStringLiteral("shared"), body(QStringLiteral("Shared\n- [ ] look")), 5);
    // A trashed note and a note set not to be included must both stay out of all().
    QVERIFY(m_notes->softDelete(QStringLiteral("trashed")));
    QVERIFY(m_notes->setIncludeInTodos(QStringLiteral("left"), false));
    // Shared by another owner with "view" permission; the list must still show it, with canEdit
    // false.
    Note shared = *m_notes->getById(QStringLiteral("shared"));
    shared.isShared = true;
    shared.ownerId = QStringLiteral("someone");
    shared.permission = QStringLiteral("view");
    QVERIFY(m_notes->update(shared));

    const TodoStore store(m_fixture->database());
    bool ok = false;
    const std::vector<NoteTodos> notes = store.all(&ok);
    QVERIFY(ok);
    // Of the six notes, "none", "trashed" and "left" drop out. The rest follow their minutesAgo
    // values: 1, 5, 30.
    QCOMPARE(noteIds(notes), (QStringList{"newest", "shared", "older"}));
    const NoteTodos &newest = notes.at(0);
    QCOMPARE(newest.title, QStringLiteral("Newest"));
    QCOMPARE(texts(newest), (QStringList{"a", "c"}));
    QCOMPARE(newest.todos.at(0).isCompleted, true);
    QCOMPARE(newest.todos.at(0).lineIndex, 1);
    QCOMPARE(newest.todos.at(0).source, int(TodoLine::ChecklistLine));
    QVERIFY(newest.canEdit);
    // The "- [ ] look" text line of "shared" is read as CheckboxText, not as a checklist line.
    QCOMPARE(notes.at(1).todos.at(0).source, int(TodoLine::CheckboxText));
    QVERIFY(!notes.at(1).canEdit);
    // Only the note switched off with setIncludeInTodos counts as left out; the trashed note and
    // the note without to-dos do not.
    QCOMPARE(store.leftOutIds(), QSet<QString>{"left"});
}

void TestTodoStore::firstScreenReadsOnlyTheLatestNotes()
{
    for (int i = 0; i < 10; ++i) {
        // minutesAgo is i, so n0 is the latest. Each note holds one open and one done to-do.
        Note note = makeNote(QStringLiteral("n%1").arg(i), QString(), QString(), i);
        note.body = checklist(QStringLiteral("N%1").arg(i), {QStringLiteral("open %1").arg(i),
                                                             QStringLiteral("+done %1").arg(i)});
        QVERIFY(m_notes->insert(note));
    }
    const TodoStore store(m_fixture->database());
    // Starts true, so the false checks below show that first() writes it.
    bool complete = true;
    // Open to-dos counted: three notes hold the three asked for.
    std::vector<NoteTodos> first = store.first(3, false, &complete);
    // Counting open to-dos only gives one per note, so n0 to n2 reach 3; seven notes remain, so
    // complete is false.
    QCOMPARE(noteIds(first), (QStringList{"n0", "n1", "n2"}));
    QVERIFY(!complete);
    // Every to-do counted: two notes hold them.
    first = store.first(3, true, &complete);
    // Counting every to-do gives two per note: n0 brings 2 and n1 brings 4, which reaches 3, so
    // reading stops after n1.
    QCOMPARE(noteIds(first), (QStringList{"n0", "n1"}));
    QVERIFY(!complete);
    // More than there are: every note, and nothing left.
    first = store.first(100, false, &complete);
    // The 10 open to-dos fall short of 100, so every note is read and complete is true.
    QCOMPARE(first.size(), size_t(10));
    QVERIFY(complete);
    // The first screen, when it takes everything, has the same order as all().
    QCOMPARE(noteIds(first), noteIds(store.all()));
}

void TestTodoStore::changedNotesAreReadById()
{
    for (const QString &id : {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}) {
        // "b" is stamped 0 minutes ago and "a" and "c" 5, so "b" comes first in list order.
        Note note = makeNote(id, QString(), QString(), id == QLatin1String("b") ? 0 : 5);
        note.body = body(QStringLiteral("Note %1\nTODO: %1").arg(id));
        QVERIFY(m_notes->insert(note));
    }
    QVERIFY(m_notes->softDelete(QStringLiteral("c")));
    const TodoStore store(m_fixture->database());
    // In list order; a note in the trash, and an id of no note, are left out.
    const std::vector<NoteTodos> read = store.ofNotes(
        {QStringLiteral("a"), QStringLiteral("gone"), QStringLiteral("c"), QStringLiteral("b")});
    // The result follows list order, not the order of the ids asked for; "c" (trashed) and "gone"
    // (no such note) are absent.
    QCOMPARE(noteIds(read), (QStringList{"b", "a"}));
    QCOMPARE(texts(read.at(1)), QStringList{"a"});
}

QTEST_GUILESS_MAIN(TestTodoStore)
#include "tst_todostore.moc"

// SPDX-License-Identifier: MIT
// The rows of the to-do list: a few notes changed in place give the rows that the same notes
// read afresh give, in both orders, filtered or not.
#include "windows/todos/todolistmodel.h"

#include <QFont>
#include <QSignalSpy>
#include <QTest>

#include <map>

namespace {

/// A note of to-dos described as "text" (open) or "+text" (done), one a line.
NoteTodos noteOf(const QString &id, qint64 rowId, qint64 updatedMs, const QStringList &todos)
{
    // Line indexes are 1-based: in {"banana", "+Apple"}, the second entry becomes lineIndex 2,
    // completed, with the text "Apple".
    NoteTodos note;
    note.rowId = rowId;
    note.noteId = id;
    note.updatedMs = updatedMs;
    note.title = QStringLiteral("Title ") + id;
    for (int i = 0; i < todos.size(); ++i) {
        TodoLine todo;
        todo.lineIndex = i + 1;
        todo.isCompleted = todos.at(i).startsWith(QLatin1Char('+'));
        todo.text = todo.isCompleted ? todos.at(i).mid(1) : todos.at(i);
        note.todos << todo;
    }
    return note;
}

using Notes = std::map<QString, NoteTodos>;

// std::map visits the notes in id order (a, b, c and so on), not by update time, so any other
// order in the rows must come from the model.
std::vector<NoteTodos> listOf(const Notes &notes)
{
    std::vector<NoteTodos> list;
    for (const auto &[id, note] : notes)
        list.push_back(note);
    return list;
}

/// The rows as "text|note|line|state".
QStringList rowsOf(const TodoListModel &model)
{
    QStringList rows;
    for (int row = 0; row < model.rowCount(); ++row) {
        const QModelIndex index = model.index(row);
        rows << QStringLiteral("%1|%2|%3|%4")
                    .arg(index.data(TodoListModel::TodoTextRole).toString(),
                         index.data(TodoListModel::NoteIdRole).toString())
                    .arg(index.data(TodoListModel::LineIndexRole).toInt())
                    .arg(index.data(Qt::CheckStateRole).toInt());
    }
    return rows;
}

// Case and accent variants (banana/Banana, Éclair/eclair, Apple/apple) and the equal update times
// of c and d (both 2000) exercise sorting ties and the case-insensitive, accent-aware filter.
Notes startingNotes()
{
    Notes notes;
    notes["a"] = noteOf("a", 1, 1000, {"banana", "+Apple", "cherry"});
    notes["b"] = noteOf("b", 2, 3000, {"apricot", "Éclair"});
    notes["c"] = noteOf("c", 3, 2000, {"eclair", "Banana"});
    notes["d"] = noteOf("d", 4, 2000, {"+date", "fig"});
    notes["e"] = noteOf("e", 5, 500, {"apple"});
    return notes;
}

} // namespace

// Needed so that NoteTodos, inside QList<NoteTodos>, can be a test data column.
Q_DECLARE_METATYPE(NoteTodos)

class TestTodoListModel : public QObject
{
    Q_OBJECT

private slots:
    void changedNotesGiveTheRowsOfAFreshReading_data();
    void changedNotesGiveTheRowsOfAFreshReading();
    void tickIsShownAndTold();
};

void TestTodoListModel::changedNotesGiveTheRowsOfAFreshReading_data()
{
    QTest::addColumn<QStringList>("changed");
    QTest::addColumn<QList<NoteTodos>>("read");
    QTest::addColumn<QStringList>("gone");

    QTest::newRow("a note's to-dos change")
        << QStringList{"a"} << QList<NoteTodos>{noteOf("a", 1, 1000, {"kiwi", "+banana"})}
        << QStringList();
    QTest::newRow("a note saved moves to the top")
        << QStringList{"e"} << QList<NoteTodos>{noteOf("e", 5, 9000, {"apple", "Zucchini"})}
        << QStringList();
    QTest::newRow("a note leaves (trash, no to-dos left, left out)")
        << QStringList{"c"} << QList<NoteTodos>() << QStringList{"c"};
    QTest::newRow("a note comes") << QStringList{"f"}
                                  << QList<NoteTodos>{noteOf("f", 6, 2000, {"apple", "+Apple"})}
                                  << QStringList();
    // "x" is neither a starting note nor read, so it must add no row. "b" is asked for but not
    // read, so its rows must go.
    QTest::newRow("several at once, one asked for that is gone")
        << QStringList{"b", "d", "x", "g"}
        << QList<NoteTodos>{noteOf("d", 4, 2500, {"date"}), noteOf("g", 7, 100, {"BANANA"})}
        << QStringList{"b"};
}

void TestTodoListModel::changedNotesGiveTheRowsOfAFreshReading()
{
    QFETCH(QStringList, changed);
    QFETCH(QList<NoteTodos>, read);
    QFETCH(QStringList, gone);

    // The expected notes are the starting notes, minus those gone, with each note that was read
    // added or replacing the old one.
    Notes notes = startingNotes();
    for (const QString &id : gone)
        notes.erase(id);
    for (const NoteTodos &note : read)
        notes[note.noteId] = note;

    struct View
    {
        TodoListModel::Order order;
        bool showCompleted;
        QString filter;
    };
    const QList<View> views{{TodoListModel::Order::NoteUpdated, false, QString()},
                            {TodoListModel::Order::NoteUpdated, true, QString()},
                            {TodoListModel::Order::Alphabetical, true, QString()},
                            {TodoListModel::Order::Alphabetical, false, QStringLiteral("AN")},
                            {TodoListModel::Order::NoteUpdated, true, QStringLiteral("écl")}};
    for (const View &view : views) {
        const auto shown = TodoListModel::View::of(view.order, view.showCompleted, view.filter);
        TodoListModel changedInPlace;
        changedInPlace.setView(shown);
        // One model gets the starting notes and then the change; the other below reads the final
        // notes directly. Their rows must match.
        changedInPlace.setNotes(listOf(startingNotes()));
        changedInPlace.updateNotes(changed, std::vector<NoteTodos>(read.cbegin(), read.cend()));

        TodoListModel fresh;
        fresh.setView(shown);
        fresh.setNotes(listOf(notes));
        const QStringList expected = rowsOf(fresh);
        // Without a filter some rows must show, so the comparison cannot pass on two empty lists.
        QVERIFY(!expected.isEmpty() || !view.filter.isEmpty());
        QCOMPARE(rowsOf(changedInPlace), expected);
    }
}

void TestTodoListModel::tickIsShownAndTold()
{
    TodoListModel model;
    model.setNotes(listOf(startingNotes()));
    QSignalSpy told(&model, &TodoListModel::checkStateChanged);
    const QModelIndex first = model.index(0);
    // A tick made through setData is reported once through checkStateChanged.
    QVERIFY(model.setData(first, Qt::Checked, Qt::CheckStateRole));
    QCOMPARE(told.count(), 1);
    QCOMPARE(first.data(Qt::CheckStateRole).toInt(), int(Qt::Checked));
    QVERIFY(first.data(Qt::FontRole).value<QFont>().strikeOut());
    // Set back without a word.
    model.setShownState(first, false);
    QCOMPARE(first.data(Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
    QCOMPARE(told.count(), 1);
}

QTEST_MAIN(TestTodoListModel)
#include "tst_todolistmodel.moc"

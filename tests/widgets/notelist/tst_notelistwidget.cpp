// SPDX-License-Identifier: MIT
#include "tests/widgets/notelist/notelisttestcase.h"
#include "tests/widgets/notelist/notelisttesting.h"
#include "widgets/notelist/notelistdelegate.h"
#include "widgets/notelist/notelistwidget.h"

#include "storage/noterepository.h"
#include "storage/notesummary.h"
#include "storage/uuidgenerator.h"
#include "tests/storage/storagefixture.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QContextMenuEvent>
#include <QImage>
#include <QItemSelectionModel>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

using NotesTest::bodyOf;
using NotesTest::listedIds;
using NotesTest::makeNote;
using NotesTest::notesWithIds;
using NotesTest::rowData;
using NotesTest::rowsOf;
using NotesTest::StoredNotes;

/// What a note list shows: its rows, their roles and their rebuilds.
class TestNoteListWidget : public NotesTest::NoteListTestCase
{
    Q_OBJECT

private slots:
    void settings();
    void rowsCarryTheNoteInRoles_data();
    void rowsCarryTheNoteInRoles();
    void rowDetails();
    void resolverNamesTheNotebooks();
    void rebuildKeepsTheSelectionSilently();
    void rebuildWithoutTheSelectedNoteLeavesNoCurrentRow();
    void rebuildKeepsTheCallersSignalBlocking();
    void largeRebuildIsOneModelReset();
    void modelKeepsTheItemModelRules();
    void rowsFollowEveryRebuild();
    void rowIdRebuildKeepsTheSelectionSilently();
    void rowOfAGoneNoteNamesNoNote();
    void summariesGiveTheSameRows();
    void relativeTimesFollowTheClockWhileShown();
};

// Pins the view's fixed setup: custom context menus, one selected row at most, no horizontal
// scrolling or frame, uniform row heights, mouse tracking, and dragging out only with move as the
// default action. The delegate's parent being the list means Qt's parent–child ownership deletes
// it with the list.
void TestNoteListWidget::settings()
{
    QCOMPARE(m_list->contextMenuPolicy(), Qt::CustomContextMenu);
    QCOMPARE(m_list->selectionMode(), QAbstractItemView::SingleSelection);
    QCOMPARE(m_list->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    QCOMPARE(m_list->frameShape(), QFrame::NoFrame);
    QVERIFY(m_list->uniformItemSizes());
    QVERIFY(m_list->hasMouseTracking());
    QVERIFY(m_list->dragEnabled());
    QCOMPARE(m_list->dragDropMode(), QAbstractItemView::DragOnly);
    QCOMPARE(m_list->defaultDropAction(), Qt::MoveAction);
    QVERIFY(qobject_cast<NoteListDelegate *>(m_list->itemDelegate()));
    QCOMPARE(m_list->itemDelegate()->parent(), m_list.get());
}

// Each data row gives a stored body and the title, preview and empty-title flag that the single
// listed row must report. The first line is the title and the remaining lines, joined by a space,
// are the preview: "Groceries\nmilk\neggs\n" gives "Groceries" and "milk eggs". When the first
// line is empty, the later lines move up into the title ("second line third") and the preview is
// left empty.
void TestNoteListWidget::rowsCarryTheNoteInRoles_data()
{
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("preview");
    QTest::addColumn<bool>("titleWasEmpty");
    QTest::newRow("title and preview") << bodyOf("Groceries\nmilk\neggs\n") << "Groceries"
                                       << "milk eggs" << false;
    QTest::newRow("one line: no preview") << bodyOf("Just a title") << "Just a title"
                                          << "" << false;
    QTest::newRow("empty first line: the preview becomes the title")
        << bodyOf("\nsecond line\nthird\n") << "second line third"
        << "" << true;
    QTest::newRow("empty note: Untitled") << bodyOf("\n") << "Untitled"
                                          << "" << true;
    // A null QString body, not passed through bodyOf, must give the same Untitled row as a note
    // whose only line is empty.
    QTest::newRow("empty body: Untitled") << QString() << "Untitled"
                                          << "" << true;
    QTest::newRow("body that is not JSON shows as text") << QStringLiteral("plain\ntext") << "plain"
                                                         << "text" << false;
}

// Lists one note built from the data row's body and reads the three text roles of row 0. makeNote
// fills every other field, so the body is the only input that varies.
void TestNoteListWidget::rowsCarryTheNoteInRoles()
{
    QFETCH(QString, body);
    QFETCH(QString, title);
    QFETCH(QString, preview);
    QFETCH(bool, titleWasEmpty);

    Note note = makeNote(QStringLiteral("n1"));
    note.body = body;
    m_list->setNotes({note});

    QCOMPARE(m_list->count(), 1);
    QCOMPARE(rowData(*m_list, 0, NoteListWidget::TitleRole).toString(), title);
    QCOMPARE(rowData(*m_list, 0, NoteListWidget::PreviewRole).toString(), preview);
    QCOMPARE(rowData(*m_list, 0, NoteListWidget::TitleWasEmptyRole).toBool(), titleWasEmpty);
}

// Three notes that differ only in shared flag, sync status and notebook check that rows keep the
// order given and pass these fields through their roles.
void TestNoteListWidget::rowDetails()
{
    Note shared = makeNote(QStringLiteral("a"));
    shared.isShared = true;
    shared.syncStatus = SyncStatus::Conflict;
    shared.notebookId = QStringLiteral("nb");
    Note synced = makeNote(QStringLiteral("b"));
    synced.syncStatus = SyncStatus::Synced;
    // The third note keeps the sync status that makeNote gives it, which row 2 reports as 0.
    const Note pending = makeNote(QStringLiteral("c"));
    m_list->setNotes({shared, synced, pending});

    QCOMPARE(listedIds(*m_list), QStringList({"a", "b", "c"}));
    QCOMPARE(rowData(*m_list, 0, NoteListWidget::UpdatedAtRole).toDateTime(), shared.updatedAt);
    QCOMPARE(rowData(*m_list, 0, NoteListWidget::SharedRole).toBool(), true);
    // SyncStatusRole holds the status as a plain integer: Conflict reads 2 and Synced reads 1
    // here. Renumbering SyncStatus would break these comparisons.
    QCOMPARE(rowData(*m_list, 0, NoteListWidget::SyncStatusRole).toInt(), 2);
    QCOMPARE(rowData(*m_list, 1, NoteListWidget::SharedRole).toBool(), false);
    QCOMPARE(rowData(*m_list, 1, NoteListWidget::SyncStatusRole).toInt(), 1);
    QCOMPARE(rowData(*m_list, 2, NoteListWidget::SyncStatusRole).toInt(), 0);
    // The first note has notebook "nb", yet its row still shows no name.
    for (int row = 0; row < m_list->count(); ++row) {
        // Without a resolver no row names a notebook.
        QCOMPARE(rowData(*m_list, row, NoteListWidget::NotebookNameRole).toString(), QString());
        // Rows have no display text of their own; they can be selected and dragged.
        QVERIFY(!rowData(*m_list, row, Qt::DisplayRole).isValid());
        // Flags are read from the model itself, the same source the view uses to decide selection
        // and dragging.
        const Qt::ItemFlags flags = m_list->model()->flags(m_list->model()->index(row, 0));
        QVERIFY(flags.testFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsDragEnabled));
        QVERIFY(!flags.testFlag(Qt::ItemIsEditable));
    }
}

// The resolver records every id it is asked for, so the test can count calls as well as check
// names.
void TestNoteListWidget::resolverNamesTheNotebooks()
{
    QStringList asked;
    m_list->setNotebookNameResolver([&asked](const QString &notebookId) {
        asked << notebookId;
        return notebookId.isEmpty() ? QString() : QStringLiteral("Name of %1").arg(notebookId);
    });
    QList<Note> notes = notesWithIds({"1", "2", "3", "4", "5"});
    notes[0].notebookId = QStringLiteral("work");
    notes[1].notebookId = QStringLiteral("home");
    notes[2].notebookId = QStringLiteral("work");
    notes[4].notebookId = QStringLiteral("work");
    m_list->setNotes(notes);

    // Note "4" keeps an empty notebook id. The distinct ids are "work", "home" and the empty one,
    // which gives the three calls counted below. The empty id is asked too, and it resolves to an
    // empty name.
    const QStringList expected = {"Name of work", "Name of home", "Name of work", "",
                                  "Name of work"};
    for (int row = 0; row < m_list->count(); ++row)
        QCOMPARE(rowData(*m_list, row, NoteListWidget::NotebookNameRole).toString(),
                 expected.at(row));
    // The resolver is asked once per notebook of a rebuild, not once per row.
    QCOMPARE(asked.size(), 3);

    // A new resolver counts from the next rebuild on.
    m_list->setNotebookNameResolver([](const QString &) { return QStringLiteral("Other"); });
    // Row 0 still carries the name from the old resolver until setNotes rebuilds the rows.
    QCOMPARE(rowData(*m_list, 0, NoteListWidget::NotebookNameRole).toString(),
             QStringLiteral("Name of work"));
    m_list->setNotes(notes);
    QCOMPARE(rowData(*m_list, 0, NoteListWidget::NotebookNameRole).toString(),
             QStringLiteral("Other"));
}

// selectNote emits noteSelected once. In the rebuilt order d, c, b, a, note "b" moves from row 1
// to row 2. The list selects it there, and the count staying at 1 shows that this restore emits
// nothing.
void TestNoteListWidget::rebuildKeepsTheSelectionSilently()
{
    m_list->setNotes(notesWithIds({"a", "b", "c"}));
    QSignalSpy selected(m_list.get(), &NoteListWidget::noteSelected);
    m_list->selectNote(QStringLiteral("b"));
    QCOMPARE(selected.count(), 1);

    m_list->setNotes(notesWithIds({"d", "c", "b", "a"}));
    QCOMPARE(m_list->selectedNoteId(), QStringLiteral("b"));
    QCOMPARE(m_list->currentRow(), 2);
    QVERIFY(m_list->selectionModel()->isRowSelected(2));
    QCOMPARE(selected.count(), 1);
}

// The spies are created after "a" is selected, so they count only what the two rebuilds emit.
void TestNoteListWidget::rebuildWithoutTheSelectedNoteLeavesNoCurrentRow()
{
    m_list->setNotes(notesWithIds({"a", "b"}));
    m_list->selectNote(QStringLiteral("a"));
    QSignalSpy selected(m_list.get(), &NoteListWidget::noteSelected);
    QSignalSpy currentChanged(m_list->selectionModel(), &QItemSelectionModel::currentChanged);

    // "a" is absent from the new notes, so nothing is current or selected. The current index
    // changes from row 0 to none, yet currentChanged is never emitted.
    m_list->setNotes(notesWithIds({"b", "c"}));
    QCOMPARE(m_list->currentRow(), -1);
    QCOMPARE(m_list->selectedNoteId(), QString());
    QVERIFY(m_list->selectionModel()->selectedRows().isEmpty());

    // An empty list leaves nothing selected and, like the rebuild above, emits neither signal.
    m_list->setNotes(QList<Note>());
    QCOMPARE(m_list->count(), 0);
    QCOMPARE(m_list->selectedNoteId(), QString());
    QCOMPARE(selected.count(), 0);
    QCOMPARE(currentChanged.count(), 0);
}

// Whatever a rebuild does to stay silent, it must leave the caller's blocking as it found it. A
// list blocked before setNotes stays blocked, and an unblocked one stays unblocked.
void TestNoteListWidget::rebuildKeepsTheCallersSignalBlocking()
{
    m_list->blockSignals(true);
    m_list->setNotes(notesWithIds({"a"}));
    QVERIFY(m_list->signalsBlocked());
    m_list->blockSignals(false);
    m_list->setNotes(notesWithIds({"a"}));
    QVERIFY(!m_list->signalsBlocked());
}

void TestNoteListWidget::largeRebuildIsOneModelReset()
{
    // Note i has the title "Note i" and the preview "about i". That makes the contents of any row
    // predictable after the list is reversed.
    const int size = 20000;
    QList<Note> notes;
    notes.reserve(size);
    for (int i = 0; i < size; ++i)
        notes << makeNote(QString::number(i), QStringLiteral("Note %1\nabout %1\n").arg(i));
    // The list is shown so that row rectangles and scrolling are measured against a real viewport.
    m_list->show();
    m_list->setNotes(notes);
    // Selected before the spies exist, so only the three rebuilds below are counted.
    m_list->selectNote(QStringLiteral("19000"));

    // The view hears of a rebuild once, as a reset with every row: never row by row.
    QSignalSpy aboutToReset(m_list->model(), &QAbstractItemModel::modelAboutToBeReset);
    QSignalSpy reset(m_list->model(), &QAbstractItemModel::modelReset);
    QSignalSpy inserted(m_list->model(), &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(m_list->model(), &QAbstractItemModel::rowsRemoved);
    QSignalSpy changed(m_list->model(), &QAbstractItemModel::dataChanged);
    // After the reverse, row r holds note 19999 − r, so note 19000 lands in row 999. The first
    // 1500 reversed notes are 19999 down to 18500, so the selection survives the shortened list
    // too. Each of the three setNotes calls is one reset.
    std::reverse(notes.begin(), notes.end());
    m_list->setNotes(notes);
    m_list->setNotes(notes.mid(0, 1500));
    m_list->setNotes(notes);
    QCOMPARE(aboutToReset.count(), 3);
    QCOMPARE(reset.count(), 3);
    QCOMPARE(inserted.count() + removed.count() + changed.count(), 0);
    QCOMPARE(m_list->count(), size);
    QCOMPARE(m_list->model()->rowCount(), size);
    // Row 0 holds note 19999 and the last row holds note 0, which shows that the reversed order
    // reached the model.
    QCOMPARE(rowData(*m_list, 0, NoteListWidget::TitleRole).toString(),
             QStringLiteral("Note 19999"));
    QCOMPARE(rowData(*m_list, size - 1, NoteListWidget::PreviewRole).toString(),
             QStringLiteral("about 0"));
    QCOMPARE(m_list->currentRow(), 999);
    QCOMPARE(m_list->selectedNoteId(), QStringLiteral("19000"));
    // Every row is as high as the first; the selected one is scrolled into view.
    QCOMPARE(m_list->rowRect(999).height(), NoteRowMetrics::current().rowHeight);
    QVERIFY(m_list->viewport()->rect().intersects(m_list->rowRect(999)));
}

// Qt's own checks of an item model, through rebuilds of every kind, with the view reading it.
void TestNoteListWidget::modelKeepsTheItemModelRules()
{
    // The tester is attached before any rebuild so it checks every reset that follows. In QtTest
    // reporting mode, a broken model rule fails this test function.
    QAbstractItemModelTester tester(m_list->model(),
                                    QAbstractItemModelTester::FailureReportingMode::QtTest);
    m_list->show();
    m_list->setNotes(notesWithIds({"a", "b", "c"}));
    m_list->selectNote(QStringLiteral("b"));
    m_list->setNotes(QList<Note>());
    m_list->setNotes(notesWithIds({"c", "b"}));
    // The third stored note is deleted before its row id is listed, so the model also has to keep
    // the rules with a row whose note is gone.
    StoredNotes stored;
    QVERIFY(stored.fill(3));
    QVERIFY(stored.repository->hardDelete(stored.ids.at(2)));
    m_list->setNoteRows(stored.rows, stored.repository.get());
    // The model is a flat list of three rows and one column. Indexes past the last row or column,
    // and any child of a row, are invalid, and no row has children.
    QCOMPARE(m_list->model()->index(3, 0), QModelIndex());
    QCOMPARE(m_list->model()->index(0, 1), QModelIndex());
    QCOMPARE(m_list->model()->index(0, 0, m_list->model()->index(0, 0)), QModelIndex());
    QCOMPARE(m_list->model()->rowCount(m_list->model()->index(0, 0)), 0);
}

void TestNoteListWidget::rowsFollowEveryRebuild()
{
    m_list->show();
    // Waiting for exposure makes rowRect and indexAt use laid-out geometry.
    QVERIFY(QTest::qWaitForWindowExposed(m_list.get()));
    // Growing, shrinking, emptying and growing again: the rows always show the last notes.
    const QList<QStringList> rebuilds = {
        {"a", "b", "c"}, {"d", "e", "f", "g", "h"}, {"h", "a"}, {}, {"x", "y", "z", "w"}};
    for (const QStringList &ids : rebuilds) {
        m_list->setNotes(notesWithIds(ids));
        // Each rebuild is checked three ways: through listedIds, through NoteIdRole read straight
        // from the model, and by hit-testing the last row. The hit test shows that the layout grew
        // or shrank with the row count. It is skipped for the empty list, which has no last row.
        QCOMPARE(listedIds(*m_list), ids);
        QStringList seenByTheView;
        for (int row = 0; row < m_list->model()->rowCount(); ++row)
            seenByTheView
                << m_list->model()->index(row, 0).data(NoteListWidget::NoteIdRole).toString();
        QCOMPARE(seenByTheView, ids);
        if (!ids.isEmpty()) {
            const int last = m_list->count() - 1;
            QCOMPARE(m_list->indexAt(m_list->rowRect(last).center()).row(), last);
        }
    }
}

// Rows of row ids find the selected note through the store: it stays selected in its new
// row, and a list without it has no row current.
void TestNoteListWidget::rowIdRebuildKeepsTheSelectionSilently()
{
    StoredNotes stored;
    QVERIFY(stored.fill(4));
    const std::vector<qint64> &rows = stored.rows;
    m_list->setNoteRows(rows, stored.repository.get());
    QCOMPARE(listedIds(*m_list), stored.ids);
    m_list->selectNote(stored.ids.at(1));
    QCOMPARE(m_list->currentRow(), 1);
    QSignalSpy selected(m_list.get(), &NoteListWidget::noteSelected);

    // Reversed, the rows hold notes 3, 2, 1, 0, so the selected note 1 moves to row 2.
    m_list->setNoteRows({rows.rbegin(), rows.rend()}, stored.repository.get());
    QCOMPARE(m_list->currentRow(), 2);
    QCOMPARE(m_list->selectedNoteId(), stored.ids.at(1));
    QVERIFY(m_list->selectionModel()->isRowSelected(2));

    // The listed rows leave out note 1, so nothing is current. noteRowIds returns exactly the row
    // ids that were given.
    m_list->setNoteRows({rows.at(3), rows.at(0)}, stored.repository.get());
    QCOMPARE(m_list->noteRowIds(), (std::vector<qint64>{rows.at(3), rows.at(0)}));
    QCOMPARE(m_list->currentRow(), -1);
    QVERIFY(m_list->selectionModel()->selectedRows().isEmpty());
    QCOMPARE(selected.count(), 0);
}

// A note can go between its removal and the owner's next rebuild: its row shows nothing and
// says nothing of a note, whatever the user does with it.
void TestNoteListWidget::rowOfAGoneNoteNamesNoNote()
{
    // The same row ids are listed again after the middle note is deleted, so row 1 keeps a row id
    // with no note behind it. listedIds reports an empty id for that row.
    StoredNotes stored;
    QVERIFY(stored.fill(3));
    m_list->setNoteRows(stored.rows, stored.repository.get());
    m_list->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_list.get()));
    QVERIFY(stored.repository->hardDelete(stored.ids.at(1)));
    m_list->setNoteRows(stored.rows, stored.repository.get());

    QCOMPARE(listedIds(*m_list), QStringList({stored.ids.at(0), QString(), stored.ids.at(2)}));
    // The loop walks the role numbers from NoteIdRole through SyncStatusRole, so it covers every
    // role declared between them.
    for (int role = NoteListWidget::NoteIdRole; role <= NoteListWidget::SyncStatusRole; ++role)
        QVERIFY(!rowData(*m_list, 1, role).isValid());
    // Painting the viewport, including the empty row, still produces an image.
    QVERIFY(!m_list->viewport()->grab().isNull());

    QSignalSpy selected(m_list.get(), &NoteListWidget::noteSelected);
    QSignalSpy doubleClicked(m_list.get(), &NoteListWidget::noteDoubleClicked);
    QSignalSpy activated(m_list.get(), &NoteListWidget::noteActivated);
    QSignalSpy deleteRequested(m_list.get(), &NoteListWidget::noteDeleteRequested);
    QSignalSpy menu(m_list.get(), &NoteListWidget::noteContextMenuRequested);
    const QPoint gone = m_list->rowRect(1).center();
    // The click makes the empty row current, but no note id is selected.
    QTest::mouseClick(m_list->viewport(), Qt::LeftButton, {}, gone);
    QCOMPARE(m_list->currentRow(), 1);
    QCOMPARE(m_list->selectedNoteId(), QString());
    QTest::mouseDClick(m_list->viewport(), Qt::LeftButton, {}, gone);
    QTest::mouseRelease(m_list->viewport(), Qt::LeftButton, {}, gone);
    QTest::keyClick(m_list.get(), Qt::Key_Return);
    QTest::keyClick(m_list.get(), Qt::Key_Delete);
    QContextMenuEvent overRow(QContextMenuEvent::Mouse, gone,
                              m_list->viewport()->mapToGlobal(gone));
    QApplication::sendEvent(m_list->viewport(), &overRow);
    QCOMPARE(selected.count() + doubleClicked.count() + activated.count() +
                 deleteRequested.count() + menu.count(),
             0);
    // Nor is there a note to drag.
    QCOMPARE(m_list->model()->mimeData({m_list->model()->index(1, 0)}), nullptr);

    // The rows of notes still there go on as before.
    QTest::keyClick(m_list.get(), Qt::Key_Down);
    QCOMPARE(selected.count(), 1);
    QCOMPARE(selected.at(0).at(0).toString(), stored.ids.at(2));
}

void TestNoteListWidget::summariesGiveTheSameRows()
{
    StorageTest::StorageFixture storage;
    QVERIFY(storage.isReady());
    NoteRepository repository(storage.database());
    // The bodies cover the shapes from the data-driven test, plus a long second line, an empty
    // literal body and a rich body with a bold run and an image insert.
    const QStringList bodies = {
        bodyOf("Groceries\nmilk\neggs\n"),
        bodyOf("\nsecond line\nthird\n"),
        bodyOf("\n"),
        QStringLiteral(""),
        bodyOf("Just a title"),
        bodyOf("Long\n" + QString(200, QLatin1Char('x')) + QLatin1Char('\n')),
        QStringLiteral("plain\ntext"),
        QStringLiteral(R"([{"insert":"With "},{"insert":"bold","attributes":{"bold":true}},)"
                       R"({"insert":"\n"},{"insert":{"image":"x"}},{"insert":"after\n"}])"),
    };
    const QDateTime start(QDate(2024, 5, 1), QTime(8, 0), Qt::UTC);
    // Note i is stored i hours after the start time. Its notebook is empty when i % 3 == 0 and
    // "work" otherwise, it is shared when i is even, and its sync status is i % 3. For example,
    // note 4 is in "work", shared, with status 1.
    for (int i = 0; i < bodies.size(); ++i) {
        Note note;
        note.id = UuidGenerator::create();
        note.body = bodies.at(i);
        note.notebookId = i % 3 == 0 ? QString() : QStringLiteral("work");
        note.createdAt = note.updatedAt = note.modifiedAt = start.addSecs(3600 * i);
        note.isShared = i % 2 == 0;
        note.syncStatus = SyncStatus(i % 3);
        QVERIFY(repository.insert(note));
    }
    m_list->setNotebookNameResolver(
        [](const QString &id) { return id.isEmpty() ? QString() : QStringLiteral("Work"); });

    const QList<Note> notes = repository.getAll();
    m_list->setNotes(notes);
    // The rows built from full notes are the reference that both summary sources must match, field
    // for field.
    const QList<QVariantList> fromNotes = rowsOf(*m_list);
    QCOMPARE(fromNotes.size(), bodies.size());
    // The note with the empty "\n" body is selected, so the selection has to carry across both
    // summary rebuilds.
    const QString selected = notes.at(2).id;
    m_list->selectNote(selected);
    QSignalSpy selectedSpy(m_list.get(), &NoteListWidget::noteSelected);

    // The repository's summaries, and summaries made of the notes, show the very same rows.
    m_list->setNotes(repository.summaries());
    QCOMPARE(rowsOf(*m_list), fromNotes);
    QCOMPARE(m_list->selectedNoteId(), selected);
    QList<NoteSummary> made;
    for (const Note &note : notes)
        made << NoteSummary::fromNote(note);
    // Summaries converted from the already loaded notes must give the same rows as the
    // repository's own summaries.
    m_list->setNotes(made);
    QCOMPARE(rowsOf(*m_list), fromNotes);
    QCOMPARE(m_list->selectedNoteId(), selected);
    QCOMPARE(selectedSpy.count(), 0);
}

void TestNoteListWidget::relativeTimesFollowTheClockWhileShown()
{
    // A note stored a moment before a minute ago: "just now", about to be "1 min ago".
    Note note = NotesTest::makeNote(QStringLiteral("n1"));
    // The note is 59.7 seconds old: 0.3 seconds later it crosses one minute.
    note.updatedAt = QDateTime::currentDateTimeUtc().addMSecs(-59700);
    m_list->setNotes(QList<Note>{note});
    m_list->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_list.get()));
    // The clock is found by its object name. Its interval of at most 60000 ms means a shown list
    // refreshes at least once a minute.
    auto *clock = m_list->findChild<QTimer *>(QStringLiteral("relativeTimeClock"));
    QVERIFY(clock);
    QVERIFY(clock->isActive());
    QVERIFY(clock->interval() <= 60000);
    const QImage before = m_list->viewport()->grab().toImage();

    // Nothing is given to the list again: its row shows the new time all the same.
    clock->setInterval(20);
    QTRY_VERIFY(m_list->viewport()->grab().toImage() != before);
    // layoutRow computes the date text from the row's model index, which shows that the changed
    // image is the new relative time.
    QCOMPARE(NoteListDelegate::layoutRow(m_list->rowRect(0), m_list->model()->index(0, 0)).date,
             QStringLiteral("1 min ago"));

    // Hiding the list stops its clock, so a list that is not shown does no timed repaints.
    m_list->hide();
    QVERIFY(!clock->isActive());
}

QTEST_MAIN(TestNoteListWidget)
#include "tst_notelistwidget.moc"

// SPDX-License-Identifier: MIT
#include "widgets/sidebar/notebooklistdelegate.h"
#include "widgets/sidebar/notebooklistwidget.h"

#include "tests/support/rightclick.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace {

// Tests how the sidebar's notebook list builds its rows from setNotebooks and how it reacts to
// input. The rows are All Notes, one row per notebook that has no deletedAt, Trash and New
// Notebook…, and the tests check which row becomes current and which signals clicks, keys, context
// menus and drops emit. Each slot gets a fresh widget from init that is not parented, and cleanup
// destroys it. Slots that send mouse, menu or drag events show the widget and wait for exposure
// first, so row geometry is real. Library is the shared fixture, kindOf reads a row's kind, and
// centreOf turns a row index into a viewport point.
Notebook makeNotebook(const QString &id, const QString &name)
{
    Notebook notebook;
    notebook.id = id;
    notebook.name = name;
    return notebook;
}

/// Notebook A with five notes, a deleted B, a shared C; two notes in no notebook and one in
/// the trash.
struct Library
{
    // Rows follow this order: with b deleted, the notebook rows are Work then Family, at rows 1
    // and 2.
    QList<Notebook> notebooks;
    // The QString() key feeds the All Notes row (7) and a feeds Work (5); c has no entry, so
    // Family shows 0.
    QHash<QString, int> counts;
    // Shown on the Trash row. Some tests pass 1 directly instead of this field, which gives the
    // same value.
    int trashCount = 1;

    Library()
    {
        Notebook deleted = makeNotebook(QStringLiteral("b"), QStringLiteral("Old"));
        // Setting deletedAt is what keeps b out of the rows, so the list has five rows rather than
        // six.
        deleted.deletedAt = QDateTime::currentDateTimeUtc();
        Notebook shared = makeNotebook(QStringLiteral("c"), QStringLiteral("Family"));
        // Reaches row 2 through IsSharedRole, which rowsAndCounts checks as true there and false
        // on Work.
        shared.isShared = true;
        notebooks = {makeNotebook(QStringLiteral("a"), QStringLiteral("Work")), deleted, shared};
        counts = {{QString(), 7}, {QStringLiteral("a"), 5}};
    }
};

// Reads the kind stored under RowKindRole as an int, so it compares with the enum values cast to
// int.
int kindOf(const QListWidgetItem *row)
{
    return row->data(NotebookListWidget::RowKindRole).toInt();
}

} // namespace

class TestNotebookListWidget : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void settings();
    void withoutNotebooks();
    void rowsAndCounts();
    void currentRow_data();
    void currentRow();
    void clicksEmitByKind();
    void keyboardMovesSilently();
    void contextMenuOnNotebookRowsOnly();
    void rightClickLeavesTheCurrentRow();
    void noteDrops_data();
    void noteDrops();
    void otherDragsAreNotTaken();

private:
    // Centre of a row in viewport coordinates, meaningful once the widget is shown and laid out;
    // every synthetic event here is sent to the viewport with such a point.
    QPoint centreOf(int row) const { return m_list->visualItemRect(m_list->item(row)).center(); }

    // Not parented to anything, so cleanup's reset is what destroys it before the next init builds
    // another.
    std::unique_ptr<NotebookListWidget> m_list;
};

void TestNotebookListWidget::init()
{
    m_list = std::make_unique<NotebookListWidget>();
    // Leaves room under the last row for the points that the tests treat as empty space (150 and
    // 200 px lower).
    m_list->resize(240, 400);
}

void TestNotebookListWidget::cleanup()
{
    m_list.reset();
}

void TestNotebookListWidget::settings()
{
    QCOMPARE(m_list->contextMenuPolicy(), Qt::CustomContextMenu);
    QCOMPARE(m_list->selectionMode(), QAbstractItemView::SingleSelection);
    QCOMPARE(m_list->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    QCOMPARE(m_list->frameShape(), QFrame::NoFrame);
    QVERIFY(m_list->hasMouseTracking());
    QVERIFY(m_list->acceptDrops());
    // DropOnly lets notes be dropped on the view, while its own rows cannot be dragged out.
    QCOMPARE(m_list->dragDropMode(), QAbstractItemView::DropOnly);
    QVERIFY(m_list->showDropIndicator());
    // The rows carry no DisplayRole text (checked in rowsAndCounts), so what a row shows depends
    // on this delegate.
    QVERIFY(qobject_cast<NotebookListDelegate *>(m_list->itemDelegate()));
}

void TestNotebookListWidget::withoutNotebooks()
{
    // Empty lists, an empty current id and a trash count of 0 still yield the three fixed rows.
    m_list->setNotebooks({}, {}, QString(), 0);
    QCOMPARE(m_list->count(), 3);
    QCOMPARE(kindOf(m_list->item(0)), int(NotebookListWidget::AllNotes));
    QCOMPARE(kindOf(m_list->item(1)), int(NotebookListWidget::Trash));
    QCOMPARE(kindOf(m_list->item(2)), int(NotebookListWidget::NewNotebook));
    QCOMPARE(m_list->item(0)->data(NotebookListWidget::NameRole).toString(),
             QStringLiteral("All Notes"));
    QCOMPARE(m_list->item(0)->data(NotebookListWidget::CountRole).toInt(), 0);
    QCOMPARE(m_list->item(1)->data(NotebookListWidget::NameRole).toString(),
             QStringLiteral("Trash"));
    QCOMPARE(m_list->item(2)->data(NotebookListWidget::NameRole).toString(),
             QStringLiteral("New Notebook\u2026"));
    // With no current id, All Notes is current and selectedNotebookId reports an empty id.
    QCOMPARE(m_list->currentRow(), 0);
    QCOMPARE(m_list->selectedNotebookId(), QString());
}

void TestNotebookListWidget::rowsAndCounts()
{
    const Library library;
    m_list->setNotebooks(library.notebooks, library.counts, QString(), library.trashCount);

    // The deleted notebook gets no row.
    QCOMPARE(m_list->count(), 5);
    const QList<int> kinds = {NotebookListWidget::AllNotes, NotebookListWidget::Notebook,
                              NotebookListWidget::Notebook, NotebookListWidget::Trash,
                              NotebookListWidget::NewNotebook};
    const QStringList names = {"All Notes", "Work", "Family", "Trash", "New Notebook\u2026"};
    for (int row = 0; row < m_list->count(); ++row) {
        QCOMPARE(kindOf(m_list->item(row)), kinds.at(row));
        QCOMPARE(m_list->item(row)->data(NotebookListWidget::NameRole).toString(), names.at(row));
        // Names live only under NameRole; DisplayRole stays invalid on every row.
        QVERIFY(!m_list->item(row)->data(Qt::DisplayRole).isValid());
    }
    QCOMPARE(m_list->item(0)->data(NotebookListWidget::CountRole).toInt(), 7);
    QCOMPARE(m_list->item(1)->data(NotebookListWidget::CountRole).toInt(), 5);
    QCOMPARE(m_list->item(2)->data(NotebookListWidget::CountRole).toInt(), 0); // none listed
    QCOMPARE(m_list->item(3)->data(NotebookListWidget::CountRole).toInt(), 1);
    // New Notebook has no count at all, which differs from a count of zero.
    QVERIFY(!m_list->item(4)->data(NotebookListWidget::CountRole).isValid());

    QCOMPARE(m_list->item(1)->data(NotebookListWidget::NotebookIdRole).toString(),
             QStringLiteral("a"));
    QCOMPARE(m_list->item(1)->data(NotebookListWidget::IsSharedRole).toBool(), false);
    QCOMPARE(m_list->item(2)->data(NotebookListWidget::IsSharedRole).toBool(), true);

    // Notes may be dropped on All Notes and the notebooks only.
    QVERIFY(m_list->item(0)->flags().testFlag(Qt::ItemIsDropEnabled));
    QVERIFY(m_list->item(1)->flags().testFlag(Qt::ItemIsDropEnabled));
    QVERIFY(!m_list->item(3)->flags().testFlag(Qt::ItemIsDropEnabled));
    QVERIFY(!m_list->item(4)->flags().testFlag(Qt::ItemIsDropEnabled));
    // New Notebook takes no drops but stays selectable, so it can be clicked.
    QVERIFY(m_list->item(4)->flags().testFlag(Qt::ItemIsSelectable));
}

void TestNotebookListWidget::currentRow_data()
{
    QTest::addColumn<QString>("currentId");
    QTest::addColumn<int>("row");
    // Only a live notebook id picks its row. An empty, deleted or unknown id falls back to All
    // Notes at row 0.
    QTest::newRow("a notebook") << "c" << 2;
    QTest::newRow("no notebook: All Notes") << "" << 0;
    QTest::newRow("a deleted notebook: All Notes") << "b" << 0;
    QTest::newRow("an unknown notebook: All Notes") << "zzz" << 0;
}

void TestNotebookListWidget::currentRow()
{
    QFETCH(QString, currentId);
    QFETCH(int, row);
    const Library library;
    // This first build makes a current (row 1) before the spies exist, so the second build must
    // move the current row, and the test checks that doing so stays silent.
    m_list->setNotebooks(library.notebooks, library.counts, QStringLiteral("a"), 1);
    QSignalSpy allNotes(m_list.get(), &NotebookListWidget::allNotesSelected);
    QSignalSpy notebook(m_list.get(), &NotebookListWidget::notebookSelected);
    QSignalSpy currentChanged(m_list.get(), &QListWidget::currentItemChanged);

    m_list->setNotebooks(library.notebooks, library.counts, currentId, library.trashCount);
    QCOMPARE(m_list->currentRow(), row);
    // selectedNotebookId is empty whenever All Notes ends up current, even when a deleted or
    // unknown id was passed.
    QCOMPARE(m_list->selectedNotebookId(), row == 0 ? QString() : currentId);
    // A rebuild emits nothing.
    QCOMPARE(allNotes.count() + notebook.count() + currentChanged.count(), 0);
}

void TestNotebookListWidget::clicksEmitByKind()
{
    const Library library;
    m_list->setNotebooks(library.notebooks, library.counts, QString(), 1);
    m_list->show();
    // Clicks need real row geometry, which exists only once the window is exposed.
    QVERIFY(QTest::qWaitForWindowExposed(m_list.get()));
    QSignalSpy allNotes(m_list.get(), &NotebookListWidget::allNotesSelected);
    QSignalSpy notebook(m_list.get(), &NotebookListWidget::notebookSelected);
    QSignalSpy trash(m_list.get(), &NotebookListWidget::trashSelected);
    QSignalSpy newNotebook(m_list.get(), &NotebookListWidget::newNotebookRequested);

    // All Notes is current already; clicking it again still emits.
    QTest::mouseClick(m_list->viewport(), Qt::LeftButton, {}, centreOf(0));
    QCOMPARE(allNotes.count(), 1);
    // Two clicks on Family: the first moves the current row there, and the second lands on the row
    // already current. Both must emit.
    QTest::mouseClick(m_list->viewport(), Qt::LeftButton, {}, centreOf(2));
    QTest::mouseClick(m_list->viewport(), Qt::LeftButton, {}, centreOf(2));
    QCOMPARE(notebook.count(), 2);
    // The first argument of notebookSelected is the notebook id.
    QCOMPARE(notebook.at(0).at(0).toString(), QStringLiteral("c"));
    QCOMPARE(m_list->selectedNotebookId(), QStringLiteral("c"));
    QTest::mouseClick(m_list->viewport(), Qt::LeftButton, {}, centreOf(3));
    QCOMPARE(trash.count(), 1);
    // Trash is not a notebook, so selecting it clears the selected id.
    QCOMPARE(m_list->selectedNotebookId(), QString());
    QTest::mouseClick(m_list->viewport(), Qt::LeftButton, {}, centreOf(4));
    QCOMPARE(newNotebook.count(), 1);
    // The New Notebook click emitted only newNotebookRequested; the other counts are unchanged.
    QCOMPARE(allNotes.count(), 1);
    QCOMPARE(notebook.count(), 2);
}

void TestNotebookListWidget::keyboardMovesSilently()
{
    const Library library;
    m_list->setNotebooks(library.notebooks, library.counts, QString(), 1);
    QSignalSpy notebook(m_list.get(), &NotebookListWidget::notebookSelected);
    QSignalSpy trash(m_list.get(), &NotebookListWidget::trashSelected);
    // Three Down presses from All Notes land on Trash at row 3, moving the current row without any
    // selection signal.
    QTest::keyClick(m_list.get(), Qt::Key_Down);
    QTest::keyClick(m_list.get(), Qt::Key_Down);
    QTest::keyClick(m_list.get(), Qt::Key_Down);
    QCOMPARE(m_list->currentRow(), 3);
    // Return does not act as a click on the current row either.
    QTest::keyClick(m_list.get(), Qt::Key_Return);
    QCOMPARE(notebook.count() + trash.count(), 0);
}

void TestNotebookListWidget::contextMenuOnNotebookRowsOnly()
{
    const Library library;
    m_list->setNotebooks(library.notebooks, library.counts, QString(), 1);
    m_list->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_list.get()));
    QSignalSpy menu(m_list.get(), &NotebookListWidget::notebookContextMenuRequested);

    // Builds a mouse-reason context menu event whose global position is mapped from the same
    // viewport point, and sends it straight to the viewport.
    const auto requestAt = [this](const QPoint &pos) {
        QContextMenuEvent event(QContextMenuEvent::Mouse, pos,
                                m_list->viewport()->mapToGlobal(pos));
        QApplication::sendEvent(m_list->viewport(), &event);
    };
    requestAt(centreOf(1));
    QCOMPARE(menu.count(), 1);
    QCOMPARE(menu.at(0).at(0).toString(), QStringLiteral("a"));
    // The second argument is the global position of the request, here the mapped centre of Work.
    QCOMPARE(menu.at(0).at(1).toPoint(), m_list->viewport()->mapToGlobal(centreOf(1)));
    // Asking for the menu leaves All Notes current.
    QCOMPARE(m_list->currentRow(), 0);

    // All Notes, Trash, New Notebook and empty space below the rows get no menu, so the count
    // stays at 1.
    requestAt(centreOf(0));
    requestAt(centreOf(3));
    requestAt(centreOf(4));
    requestAt(centreOf(4) + QPoint(0, 200));
    QCOMPARE(menu.count(), 1);
}

// The item view makes a row current on any button; a right click only asks for the menu of
// the row under the cursor, and a release over the row clicked last is no click on it.
void TestNotebookListWidget::rightClickLeavesTheCurrentRow()
{
    const Library library;
    m_list->setNotebooks(library.notebooks, library.counts, QStringLiteral("c"), 1);
    m_list->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_list.get()));
    QSignalSpy menu(m_list.get(), &NotebookListWidget::notebookContextMenuRequested);
    QSignalSpy notebook(m_list.get(), &NotebookListWidget::notebookSelected);
    QSignalSpy newNotebook(m_list.get(), &NotebookListWidget::newNotebookRequested);
    QSignalSpy currentChanged(m_list.get(), &QListWidget::currentRowChanged);

    // Right click on Work while Family (row 2) is current, as set by setNotebooks above.
    NotesTest::rightClick(m_list->viewport(), centreOf(1));
    QCOMPARE(menu.count(), 1);
    QCOMPARE(menu.at(0).at(0).toString(), QStringLiteral("a"));
    // Family stays current and selected, and neither currentRowChanged nor notebookSelected fires.
    QCOMPARE(m_list->currentRow(), 2);
    QCOMPARE(m_list->selectedNotebookId(), QStringLiteral("c"));
    QCOMPARE(currentChanged.count() + notebook.count(), 0);

    // New Notebook becomes the row clicked last; the right click on it that follows must neither
    // count as a second click nor open a menu.
    QTest::mouseClick(m_list->viewport(), Qt::LeftButton, {}, centreOf(4));
    QCOMPARE(newNotebook.count(), 1);
    NotesTest::rightClick(m_list->viewport(), centreOf(4));
    QCOMPARE(newNotebook.count(), 1);
    QCOMPARE(menu.count(), 1);
}

void TestNotebookListWidget::noteDrops_data()
{
    QTest::addColumn<int>("row"); // -1: below the last row
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QString>("notebookId");
    QTest::newRow("on a notebook") << 2 << QByteArray("note-1") << true << "c";
    QTest::newRow("on All Notes: out of its notebook") << 0 << QByteArray("note-1") << true << "";
    QTest::newRow("on Trash: refused") << 3 << QByteArray("note-1") << false << "";
    QTest::newRow("on New Notebook: refused") << 4 << QByteArray("note-1") << false << "";
    QTest::newRow("below the last row: refused") << -1 << QByteArray("note-1") << false << "";
    // An empty payload is refused even over a notebook row.
    QTest::newRow("empty payload: refused") << 1 << QByteArray() << false << "";
}

void TestNotebookListWidget::noteDrops()
{
    QFETCH(int, row);
    QFETCH(QByteArray, payload);
    QFETCH(bool, accepted);
    QFETCH(QString, notebookId);
    const Library library;
    m_list->setNotebooks(library.notebooks, library.counts, QString(), 1);
    m_list->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_list.get()));
    QSignalSpy dropped(m_list.get(), &NotebookListWidget::noteDroppedOnNotebook);
    QSignalSpy notebook(m_list.get(), &NotebookListWidget::notebookSelected);

    QMimeData data;
    // The note id travels as the raw bytes of this custom format, with no other formats set.
    data.setData(QStringLiteral("application/x-zentrio-note-id"), payload);
    // Row -1 maps to a point 150 px under the New Notebook row, where no row lies.
    const QPoint pos = row >= 0 ? centreOf(row) : centreOf(4) + QPoint(0, 150);

    QDragEnterEvent enter(pos, Qt::MoveAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(m_list->viewport(), &enter);
    // Enter is accepted in every case, empty payload and empty space included, so refusals come
    // from the move and the drop.
    QVERIFY(enter.isAccepted());

    QDragMoveEvent move(pos, Qt::MoveAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(m_list->viewport(), &move);
    // Only All Notes and the notebook rows take a move. The empty-payload case over row 1 still
    // counts as a target here, and only its drop is refused.
    const bool target = row == 0 || row == 1 || row == 2;
    QCOMPARE(move.isAccepted(), target);
    // The row under a drag that takes notes becomes current, silently.
    QCOMPARE(m_list->currentRow(), target ? row : 0);
    QCOMPARE(notebook.count(), 0);

    QDropEvent drop(QPointF(pos), Qt::MoveAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(m_list->viewport(), &drop);
    QCOMPARE(drop.isAccepted(), accepted);
    QCOMPARE(dropped.count(), accepted ? 1 : 0);
    if (accepted) {
        // The dropped id is the payload read as UTF-8. The notebook id is empty when dropped on
        // All Notes.
        QCOMPARE(dropped.at(0).at(0).toString(), QString::fromUtf8(payload));
        QCOMPARE(dropped.at(0).at(1).toString(), notebookId);
        // An accepted drop reports a move action.
        QCOMPARE(drop.dropAction(), Qt::MoveAction);
    }
    // The sidebar never changes its rows for a drop.
    QCOMPARE(m_list->count(), 5);
}

void TestNotebookListWidget::otherDragsAreNotTaken()
{
    const Library library;
    m_list->setNotebooks(library.notebooks, library.counts, QString(), 1);
    m_list->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_list.get()));
    QSignalSpy dropped(m_list.get(), &NotebookListWidget::noteDroppedOnNotebook);

    QMimeData text;
    text.setText(QStringLiteral("just text"));
    const QPoint pos = centreOf(1);
    // Plain text only, without the note-id format, offered as a copy.
    QDragEnterEvent enter(pos, Qt::CopyAction, &text, Qt::LeftButton, {});
    QApplication::sendEvent(m_list->viewport(), &enter);
    QDropEvent drop(QPointF(pos), Qt::CopyAction, &text, Qt::LeftButton, {});
    QApplication::sendEvent(m_list->viewport(), &drop);
    // Neither the enter nor the drop leads to a signal, and the five rows stay.
    QCOMPARE(dropped.count(), 0);
    QCOMPARE(m_list->count(), 5);
}

// QTEST_MAIN creates the QApplication that the widgets need and then runs every slot.
QTEST_MAIN(TestNotebookListWidget)
#include "tst_notebooklistwidget.moc"

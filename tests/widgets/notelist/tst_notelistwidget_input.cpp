// SPDX-License-Identifier: MIT
#include "tests/widgets/notelist/notelisttestcase.h"
#include "tests/widgets/notelist/notelisttesting.h"
#include "widgets/notelist/notedragformat.h"
#include "widgets/notelist/notelistwidget.h"
#include "widgets/notelist/noterowstyle.h"

#include "document/editortheme.h"

#include "tests/support/rightclick.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using NotesTest::notesWithIds;

/// What the user does with a note list: selection, keys, clicks, menus, drags, hover.
class TestNoteListWidgetInput : public NotesTest::NoteListTestCase
{
    Q_OBJECT

private slots:
    void selectNote();
    void keys_data();
    void keys();
    void doubleClickAndContextMenu();
    void rightClickLeavesTheCurrentRow();
    void dragCarriesOneNoteId();
    void rowsFollowTheBodyTextSize();
    void rowUnderTheMouseIsPaintedHovered();
};

void TestNoteListWidgetInput::selectNote()
{
    // The duplicate "b" makes rows 1 and 2 share an id, which lets the check below tell the first
    // match from any later one.
    m_list->setNotes(notesWithIds({"a", "b", "b"}));
    // The spy is created after setNotes, so whatever setNotes itself emits is not counted and the
    // counts below start from zero.
    QSignalSpy selected(m_list.get(), &NoteListWidget::noteSelected);

    m_list->selectNote(QStringLiteral("b"));
    QCOMPARE(m_list->currentRow(), 1); // the first row of that note
    QCOMPARE(selected.count(), 1);
    QCOMPARE(selected.at(0).at(0).toString(), QStringLiteral("b"));

    // Selecting the note that is already current emits nothing again: the count stays at 1.
    m_list->selectNote(QStringLiteral("b"));
    QCOMPARE(selected.count(), 1);
    // An unknown id leaves the current row where it was and emits nothing.
    m_list->selectNote(QStringLiteral("unknown"));
    QCOMPARE(m_list->currentRow(), 1);
    QCOMPARE(selected.count(), 1);

    // The user's own moves are reported the same way.
    QTest::keyClick(m_list.get(), Qt::Key_Up);
    QCOMPARE(selected.count(), 2);
    // Up from row 1 lands on row 0, which is note "a".
    QCOMPARE(selected.at(1).at(0).toString(), QStringLiteral("a"));
}

void TestNoteListWidgetInput::keys_data()
{
    // Each row gives a key, whether a note is made current first, and how many noteActivated and
    // noteDeleteRequested signals that key should cause.
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("withCurrentRow");
    QTest::addColumn<int>("activated");
    QTest::addColumn<int>("deleteRequested");
    QTest::newRow("Return opens the note") << int(Qt::Key_Return) << true << 1 << 0;
    QTest::newRow("Enter opens the note") << int(Qt::Key_Enter) << true << 1 << 0;
    QTest::newRow("Delete asks to delete") << int(Qt::Key_Delete) << true << 0 << 1;
    // Backspace is not a delete key here: neither signal fires.
    QTest::newRow("Backspace means nothing") << int(Qt::Key_Backspace) << true << 0 << 0;
    // Without a current row, Return and Delete have no note to report, so neither emits.
    QTest::newRow("Return without a current row") << int(Qt::Key_Return) << false << 0 << 0;
    QTest::newRow("Delete without a current row") << int(Qt::Key_Delete) << false << 0 << 0;
}

void TestNoteListWidgetInput::keys()
{
    QFETCH(int, key);
    QFETCH(bool, withCurrentRow);
    QFETCH(int, activated);
    QFETCH(int, deleteRequested);

    m_list->setNotes(notesWithIds({"a", "b"}));
    // In the rows with withCurrentRow false no note is selected, and those rows expect no signal
    // at all.
    if (withCurrentRow)
        m_list->selectNote(QStringLiteral("b"));
    QSignalSpy activatedSpy(m_list.get(), &NoteListWidget::noteActivated);
    QSignalSpy deleteSpy(m_list.get(), &NoteListWidget::noteDeleteRequested);

    // Shift is held on every key, so the rows also require that the modifier does not stop Return,
    // Enter or Delete from acting.
    QTest::keyClick(m_list.get(), Qt::Key(key), Qt::ShiftModifier);
    QCOMPARE(activatedSpy.count(), activated);
    QCOMPARE(deleteSpy.count(), deleteRequested);
    // Both signals carry the id of the current note, "b", as their first argument.
    if (activated)
        QCOMPARE(activatedSpy.at(0).at(0).toString(), QStringLiteral("b"));
    if (deleteRequested)
        QCOMPARE(deleteSpy.at(0).at(0).toString(), QStringLiteral("b"));
    // The list removes nothing itself.
    QCOMPARE(m_list->count(), 2);
}

void TestNoteListWidgetInput::doubleClickAndContextMenu()
{
    // Three rows, with row 2 left free so a context event below it hits no row.
    m_list->setNotes(notesWithIds({"a", "b", "c"}));
    m_list->selectNote(QStringLiteral("a"));
    m_list->show();
    // The mouse and context events below are aimed at row rectangles of the shown viewport, so the
    // window must be exposed first.
    QVERIFY(QTest::qWaitForWindowExposed(m_list.get()));

    QSignalSpy doubleClicked(m_list.get(), &NoteListWidget::noteDoubleClicked);
    // Events go to the viewport, in whose coordinates rowRect is given; the centre of row 1 is
    // note "b".
    const QPoint second = m_list->rowRect(1).center();
    // A double click arrives as a press and a release followed by the double-click event.
    QTest::mouseClick(m_list->viewport(), Qt::LeftButton, {}, second);
    QTest::mouseDClick(m_list->viewport(), Qt::LeftButton, {}, second);
    QTest::mouseRelease(m_list->viewport(), Qt::LeftButton, {}, second);
    // The whole click, double-click and release sequence yields exactly one noteDoubleClicked.
    QCOMPARE(doubleClicked.count(), 1);
    QCOMPARE(doubleClicked.at(0).at(0).toString(), QStringLiteral("b"));

    // Row "a" is made current again because the clicks above may have moved it to "b"; the menu
    // check then shows a context event does not change it.
    m_list->selectNote(QStringLiteral("a"));
    QSignalSpy menu(m_list.get(), &NoteListWidget::noteContextMenuRequested);
    const QPoint third = m_list->rowRect(2).center();
    // A context event of reason Mouse over row 2, note "c"; its global position is what the
    // signal's second argument must carry.
    QContextMenuEvent overRow(QContextMenuEvent::Mouse, third,
                              m_list->viewport()->mapToGlobal(third));
    QApplication::sendEvent(m_list->viewport(), &overRow);
    QCOMPARE(menu.count(), 1);
    QCOMPARE(menu.at(0).at(0).toString(), QStringLiteral("c"));
    QCOMPARE(menu.at(0).at(1).toPoint(), m_list->viewport()->mapToGlobal(third));
    QCOMPARE(m_list->selectedNoteId(), QStringLiteral("a")); // the row did not become current

    // Ten pixels in and 40 pixels below the last row's bottom-left corner lies past all three
    // rows.
    const QPoint below = m_list->rowRect(2).bottomLeft() + QPoint(10, 40);
    QContextMenuEvent overNothing(QContextMenuEvent::Mouse, below,
                                  m_list->viewport()->mapToGlobal(below));
    QApplication::sendEvent(m_list->viewport(), &overNothing);
    // The count stays at 1: a context event over empty space asks for no menu.
    QCOMPARE(menu.count(), 1);
}

// The item view makes a row current on any button; a right click only asks for the menu of
// the row under the cursor.
void TestNoteListWidgetInput::rightClickLeavesTheCurrentRow()
{
    m_list->setNotes(notesWithIds({"a", "b", "c"}));
    m_list->selectNote(QStringLiteral("a"));
    m_list->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_list.get()));
    QSignalSpy menu(m_list.get(), &NoteListWidget::noteContextMenuRequested);
    QSignalSpy selected(m_list.get(), &NoteListWidget::noteSelected);

    const QPoint third = m_list->rowRect(2).center();
    // The right click over row 2 must ask for the menu of "c" and leave the selection as it was.
    NotesTest::rightClick(m_list->viewport(), third);
    QCOMPARE(menu.count(), 1);
    QCOMPARE(menu.at(0).at(0).toString(), QStringLiteral("c"));
    QCOMPARE(m_list->selectedNoteId(), QStringLiteral("a"));
    // Besides the current note, the selection model must still hold exactly one highlighted row,
    // row 0.
    const QModelIndexList highlighted = m_list->selectionModel()->selectedRows();
    QCOMPARE(highlighted.size(), 1);
    QCOMPARE(highlighted.first().row(), 0);
    // The right click emitted no noteSelected.
    QCOMPARE(selected.count(), 0);

    // The left button still selects.
    QTest::mouseClick(m_list->viewport(), Qt::LeftButton, {}, third);
    QCOMPARE(m_list->selectedNoteId(), QStringLiteral("c"));
    QCOMPARE(selected.count(), 1);
}

void TestNoteListWidgetInput::dragCarriesOneNoteId()
{
    // A long id checks that the whole id, and not a prefix of it, goes into the drag data.
    const QString id = QStringLiteral("3f2b8c1e-0d4a-4e9b-9c77-5a1f0e2d6b48");
    m_list->setNotes(notesWithIds({id, "other"}));
    // The model offers exactly one MIME type, and the same literal is compared with
    // NoteDragFormat::MimeType so the constant and the offered type cannot drift apart.
    QCOMPARE(m_list->model()->mimeTypes(), QStringList{"application/x-zentrio-note-id"});
    QCOMPARE(QString::fromLatin1(NoteDragFormat::MimeType),
             QStringLiteral("application/x-zentrio-note-id"));

    // mimeData hands a new object to the caller, and unique_ptr deletes it at the end of the test.
    const std::unique_ptr<QMimeData> data(
        m_list->model()->mimeData({m_list->model()->index(0, 0)}));
    QVERIFY(data);
    QCOMPARE(data->formats(), QStringList{"application/x-zentrio-note-id"});
    // The payload is the UTF-8 bytes of the id and nothing else.
    QCOMPARE(data->data(QStringLiteral("application/x-zentrio-note-id")), id.toUtf8());

    // An empty index list gives no data object at all, a null pointer.
    QCOMPARE(m_list->model()->mimeData({}), nullptr);
}

void TestNoteListWidgetInput::rowsFollowTheBodyTextSize()
{
    m_list->show();
    m_list->setNotes(notesWithIds({"a", "b"}));
    // With the body size at its default the second row is 91 px high and spans the whole viewport
    // width.
    QCOMPARE(m_list->rowRect(1).height(), 91);
    QCOMPARE(m_list->rowRect(1).width(), m_list->viewport()->width());

    // A smaller body text size gives 76 px rows once the list is filled again.
    EditorTheme::setBodyPixelSize(8);
    m_list->setNotes(notesWithIds({"a", "b"}));
    QCOMPARE(m_list->rowRect(1).height(), 76);
    // Row 1 starts at 76, so row 0 is also 76 high and there is no gap between rows.
    QCOMPARE(m_list->rowRect(1).top(), 76);
}

void TestNoteListWidgetInput::rowUnderTheMouseIsPaintedHovered()
{
    m_list->setNotes(notesWithIds({"a", "b", "c"}));
    m_list->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_list.get()));
    const QRect second = m_list->rowRect(1);
    const QRect third = m_list->rowRect(2);
    // Hover follows the mouse position over the viewport; QTRY_COMPARE below keeps grabbing until
    // the repaint shows it.
    QTest::mouseMove(m_list->viewport(), second.center());

    const NoteRowColors colours = NoteRowColors::fromPalette(m_list->palette());
    // The sample is taken 200 px in from the left and 2 px below the row's top, a point near the
    // top edge of the row.
    QTRY_COMPARE(m_list->viewport()->grab().toImage().pixel(second.left() + 200, second.top() + 2),
                 colours.hoverBackground.rgb());
    const QImage image = m_list->viewport()->grab().toImage();
    // The third row, which is not under the mouse, keeps the plain background.
    QCOMPARE(image.pixel(third.left() + 200, third.top() + 2), colours.background.rgb());
}

QTEST_MAIN(TestNoteListWidgetInput)
#include "tst_notelistwidget_input.moc"

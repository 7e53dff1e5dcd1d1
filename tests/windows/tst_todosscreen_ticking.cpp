// SPDX-License-Identifier: MIT
// Ticking a task in the todos screen: the line written back into its note, and
// the ticks that cannot be written said and set back.
#include "windows/todos/todosscreen.h"

#include "state/appstate.h"
#include "storage/noterepository.h"
#include "tests/support/eventloop.h"
#include "tests/windows/modaldriver.h"
#include "tests/windows/statefixture.h"
#include "tests/windows/todosscreentestcase.h"
#include "windows/notewindow/notewindows.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace NotesTest;

/**
 * Ticks in the to-do screen, each saved into its note's body by the note save
 * rule, and the ticks that cannot be written set back.
 */
class TestTodosScreenTicking : public TodosScreenTestCase
{
    Q_OBJECT

private slots:
    void tickingSavesTheLine_data();
    void tickingSavesTheLine();
    void tickedItemLeavesAndListKeepsItsPlace();
    void tickAfterAnEmbedRewritesTheRightLine();
    void tasksThatCannotBeTickedAreSetBack_data();
    void tasksThatCannotBeTickedAreSetBack();
    void tickThatCannotBeRewrittenIsSaid();
    void refusedSaveIsSaidAndShowsTheStoredState();
    void tickOfAMovedLineWritesNothing();

private:
    /// The check state the row shows.
    static Qt::CheckState checkState(const QModelIndex &row);
    /// Changes the check state of the row other than by a click.
    void setCheckState(const QModelIndex &row, Qt::CheckState state);
    /// Clicks the check box of the row, as the user does.
    void clickCheckBox(const QModelIndex &row);
};

Qt::CheckState TestTodosScreenTicking::checkState(const QModelIndex &row)
{
    return Qt::CheckState(row.data(Qt::CheckStateRole).toInt());
}

void TestTodosScreenTicking::setCheckState(const QModelIndex &row, Qt::CheckState state)
{
    m_list->model()->setData(row, state, Qt::CheckStateRole);
}

void TestTodosScreenTicking::clickCheckBox(const QModelIndex &row)
{
    // The check box sits at the left of the row, vertically centred.
    const QRect rect = m_list->visualRect(row);
    const QPoint box(rect.left() + 10, rect.center().y());
    QTest::mouseClick(m_list->viewport(), Qt::LeftButton, Qt::NoModifier, box);
}

void TestTodosScreenTicking::tickingSavesTheLine_data()
{
    QTest::addColumn<bool>("startsDone");
    QTest::newRow("tick an open item") << false;
    QTest::newRow("untick a done item") << true;
}

void TestTodosScreenTicking::tickingSavesTheLine()
{
    QFETCH(bool, startsDone);
    const QString noteId = m_fixture->addNoteWithBody(
        checklistBody(QStringLiteral("List"), {QStringLiteral("First"),
                                               startsDone ? QStringLiteral("+Second") : "Second"}));
    QVERIFY(m_fixture->state()->notes()->markSynced(noteId, 3));
    const Note before = m_fixture->note(noteId);
    m_showCompleted->setChecked(true);
    m_screen->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_screen.get()));
    m_screen->refresh();
    QSignalSpy announced(m_fixture->state(), &AppState::notesChanged);

    clickCheckBox(rowStartingWith(QStringLiteral("Second")));

    const Note after = m_fixture->note(noteId);
    const QString wanted = startsDone ? QStringLiteral("unchecked") : QStringLiteral("checked");
    QCOMPARE(listAttributeOfLine(after.body, 2), wanted);
    QCOMPARE(listAttributeOfLine(after.body, 1), QStringLiteral("unchecked"));
    QCOMPARE(after.version, before.version + 1);
    QCOMPARE(after.syncStatus, SyncStatus::Pending);
    QVERIFY(after.updatedAt > before.updatedAt);
    QCOMPARE(after.modifiedAt, after.updatedAt);
    // Announced once, as the user's change made by the screen, so that open views of the
    // note reload it.
    QCOMPARE(announced.count(), 1);
    const auto change = announced.at(0).at(0).value<StoreChange>();
    QCOMPARE(change.stored, QSet<QString>({noteId}));
    QCOMPARE(change.origin, ChangeOrigin::User);
    QCOMPARE(change.writer, static_cast<const void *>(m_screen.get()));
    // The rebuild that follows shows the stored state.
    QTRY_COMPARE(checkState(rowStartingWith(QStringLiteral("Second"))),
                 startsDone ? Qt::Unchecked : Qt::Checked);
}

void TestTodosScreenTicking::tickedItemLeavesAndListKeepsItsPlace()
{
    QStringList items;
    for (int i = 0; i < 60; ++i)
        items << QStringLiteral("Item %1").arg(i, 2, 10, QLatin1Char('0'));
    const QString noteId = m_fixture->addNoteWithBody(checklistBody(QString(), items));
    m_screen->resize(400, 300);
    m_screen->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_screen.get()));
    m_screen->refresh();
    const QModelIndex item = rowStartingWith(QStringLiteral("Item 40"));
    m_list->setCurrentIndex(item);
    m_list->scrollTo(item, QAbstractItemView::PositionAtTop);
    const int scrolled = m_list->verticalScrollBar()->value();
    QVERIFY(scrolled > 0);

    // Ticked with Show Completed off: it leaves the list after the save.
    clickCheckBox(rowStartingWith(QStringLiteral("Item 41")));
    QCOMPARE(listAttributeOfLine(m_fixture->note(noteId).body, 42), QStringLiteral("checked"));
    QTRY_VERIFY(!rowStartingWith(QStringLiteral("Item 41")).isValid());
    QCOMPARE(rowCount(), 59);
    // The rebuilt list stays where the user was, and a current item that is still
    // listed stays current.
    QCOMPARE(m_list->verticalScrollBar()->value(), scrolled);
    m_list->setCurrentIndex(rowStartingWith(QStringLiteral("Item 45")));
    QSignalSpy rebuilt(m_list->model(), &QAbstractItemModel::modelReset);
    StoreChange change;
    change.stored.insert(noteId);
    emit m_fixture->state()->notesChanged(change);
    QTRY_COMPARE(rebuilt.count(), 1);
    QVERIFY(m_list->currentIndex().isValid());
    QCOMPARE(m_list->currentIndex().data().toString(), QStringLiteral("Item 45"));
    QCOMPARE(m_list->verticalScrollBar()->value(), scrolled);
}

void TestTodosScreenTicking::tickAfterAnEmbedRewritesTheRightLine()
{
    const QJsonArray ops{text(QStringLiteral("Photos\n")),
                         text(QStringLiteral("Print")),
                         checklistEnd(false),
                         imageEmbed(),
                         text(QStringLiteral("\nFrame")),
                         checklistEnd(false)};
    const QString noteId = m_fixture->addNoteWithBody(compact(ops));
    m_screen->refresh();
    const QModelIndex frame = rowStartingWith(QStringLiteral("Frame"));
    QVERIFY(frame.isValid());
    QCOMPARE(frame.data(TodosScreen::LineIndexRole).toInt(), 3);

    setCheckState(frame, Qt::Checked);
    const QString body = m_fixture->note(noteId).body;
    QCOMPARE(listAttributeOfLine(body, 3), QStringLiteral("checked"));
    QCOMPARE(listAttributeOfLine(body, 1), QStringLiteral("unchecked"));
}

void TestTodosScreenTicking::tasksThatCannotBeTickedAreSetBack_data()
{
    QTest::addColumn<QString>("body");
    QTest::addColumn<bool>("sharedReadOnly");
    QTest::newRow("check box written as text")
        << compact({text(QStringLiteral("- [ ] written box\n"))}) << false;
    QTest::newRow("TODO: line") << compact({text(QStringLiteral("TODO: written box\n"))}) << false;
    QTest::newRow("checklist of a note shared read-only")
        << checklistBody(QString(), {QStringLiteral("written box")}) << true;
}

void TestTodosScreenTicking::tasksThatCannotBeTickedAreSetBack()
{
    QFETCH(QString, body);
    QFETCH(bool, sharedReadOnly);
    const QString noteId = m_fixture->addNoteWithBody(body);
    if (sharedReadOnly) {
        Note note = m_fixture->note(noteId);
        note.isShared = true;
        note.ownerId = QStringLiteral("someone-else");
        note.permission = QStringLiteral("view");
        QVERIFY(m_fixture->state()->notes()->update(note));
    }
    const Note before = m_fixture->note(noteId);
    m_screen->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_screen.get()));
    m_screen->refresh();
    const QModelIndex item = rowStartingWith(QStringLiteral("written box"));
    QVERIFY(item.isValid());
    QVERIFY(!(item.flags() & Qt::ItemIsUserCheckable));

    // A click does nothing; a change of the state anyway is set back at once.
    clickCheckBox(item);
    QCOMPARE(checkState(item), Qt::Unchecked);
    setCheckState(item, Qt::Checked);
    QCOMPARE(checkState(item), Qt::Unchecked);
    QCOMPARE(m_fixture->note(noteId).body, before.body);
    QCOMPARE(m_fixture->note(noteId).version, before.version);
}

void TestTodosScreenTicking::tickThatCannotBeRewrittenIsSaid()
{
    // A checklist line whose line feed shares its insert with the text.
    const QString body = compact(
        {text(QStringLiteral("Shared\n")),
         QJsonObject{{QStringLiteral("insert"), QStringLiteral("Joined\n")},
                     {QStringLiteral("attributes"),
                      QJsonObject{{QStringLiteral("list"), QStringLiteral("unchecked")}}}}});
    const QString noteId = m_fixture->addNoteWithBody(body);
    m_screen->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_screen.get()));
    m_screen->refresh();
    const QModelIndex item = rowStartingWith(QStringLiteral("Joined"));
    QVERIFY(item.isValid());

    QString title;
    QString said;
    ModalDriver driver([&](QWidget *dialog) {
        auto *box = qobject_cast<QMessageBox *>(dialog);
        title = box->windowTitle();
        said = box->text();
        box->button(QMessageBox::Ok)->click();
    });
    clickCheckBox(item);
    // Not shown as done: the item is set back, and the user is told why.
    QCOMPARE(checkState(rowStartingWith(QStringLiteral("Joined"))), Qt::Unchecked);
    QTRY_VERIFY(driver.ran());
    QCOMPARE(title, QStringLiteral("To-Do Not Saved"));
    QCOMPARE(said, QStringLiteral("This to-do cannot be ticked here. Open its note to change it."));
    QCOMPARE(m_fixture->note(noteId).body, body);
}

void TestTodosScreenTicking::refusedSaveIsSaidAndShowsTheStoredState()
{
    const QString noteId =
        m_fixture->addNoteWithBody(checklistBody(QString(), {QStringLiteral("Stubborn")}));
    const Note before = m_fixture->note(noteId);
    m_screen->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_screen.get()));
    m_screen->refresh();
    QVERIFY(m_fixture->refuseWrites());

    QString said;
    ModalDriver driver([&](QWidget *dialog) {
        auto *box = qobject_cast<QMessageBox *>(dialog);
        said = box->text();
        box->button(QMessageBox::Ok)->click();
    });
    clickCheckBox(rowStartingWith(QStringLiteral("Stubborn")));
    QTRY_VERIFY(driver.ran());
    QCOMPARE(said, QStringLiteral("The to-do could not be saved. It shows as it is stored; tick "
                                  "it again to retry."));
    // Never shown as saved: the list shows the open item again.
    QTRY_COMPARE(checkState(rowStartingWith(QStringLiteral("Stubborn"))), Qt::Unchecked);
    QCOMPARE(m_fixture->note(noteId).body, before.body);
    QCOMPARE(m_fixture->note(noteId).version, before.version);
}

void TestTodosScreenTicking::tickOfAMovedLineWritesNothing()
{
    const QString noteId = m_fixture->addNoteWithBody(
        checklistBody(QStringLiteral("Plan"), {QStringLiteral("Pack"), QStringLiteral("Go")}));
    m_screen->refresh();
    const QModelIndex pack = rowStartingWith(QStringLiteral("Pack"));
    QVERIFY(pack.isValid());

    // Changed elsewhere before the list was rebuilt: a line before "Pack" now
    // sits where the list believes "Pack" is.
    Note note = m_fixture->note(noteId);
    note.body = compact({text(QStringLiteral("Plan\nNot a to-do\n")), text(QStringLiteral("Pack")),
                         checklistEnd(false), text(QStringLiteral("Go")), checklistEnd(false)});
    QVERIFY(m_fixture->state()->notes()->update(note));
    const QString changed = m_fixture->note(noteId).body;

    setCheckState(pack, Qt::Checked);
    QCOMPARE(m_fixture->note(noteId).body, changed);
    // The next rebuild shows the note as it is.
    QTRY_COMPARE(rowStartingWith(QStringLiteral("Pack")).data(TodosScreen::LineIndexRole).toInt(),
                 2);
}

QTEST_MAIN(TestTodosScreenTicking)

#include "tst_todosscreen_ticking.moc"
